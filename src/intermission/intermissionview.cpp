#include "intermission/intermissionview.h"

#include "intermission/slidefolder.h"
#include "platform/core/freedmemory.h"
#include "platform/gui/displayfont.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTime>

#include <algorithm>
#include <tuple>
#include <utility>

namespace oxel {

namespace {

QColor toColor(Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// The share of the screen a message or the clock may take at most.
constexpr double TextRoom = 0.9;

// The largest pixel size at which every line fits `room`, by bisection
// (the width of a text never shrinks as its size grows).
int fittedPixelSize(const QStringList &lines, QSizeF room)
{
    auto fits = [&](int pixels) {
        QFont font = displayFont(10);
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        if (metrics.lineSpacing() * double(lines.size()) > room.height())
            return false;
        return std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
            return metrics.horizontalAdvance(line) <= room.width();
        });
    };
    int low = 1;
    int high = std::max(2, int(room.height()) + 1);
    if (!fits(low))
        return low;
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        (fits(mid) ? low : high) = mid;
    }
    return low;
}

// A text block as a picture of its own: `lines` centred on `back`, in
// `fore`, at `pixels`; `pad` pixels of `back` around it.
QImage textPicture(const QStringList &lines, int pixels, QColor fore, QColor back, QSize size)
{
    QImage picture(size.expandedTo({1, 1}), QImage::Format_RGB32);
    picture.fill(back);
    QFont font = displayFont(10);
    font.setPixelSize(pixels);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(fore);
    const QFontMetricsF metrics(font);
    const double blockHeight = metrics.lineSpacing() * double(lines.size());
    double y = (size.height() - blockHeight) / 2 + metrics.ascent();
    for (const QString &line : lines) {
        const double x = (size.width() - metrics.horizontalAdvance(line)) / 2;
        painter.drawText(QPointF(x, y), line);
        y += metrics.lineSpacing();
    }
    return picture;
}

struct Placed
{
    QImage picture;
    QRect rect;
};

// The message, fitted as large as the canvas allows, on the screen colour.
Placed messagePicture(const QString &message, const QRect &canvas, QColor fore, QColor back)
{
    const QStringList lines = message.split(QLatin1Char('\n'));
    const int pixels = fittedPixelSize(lines, QSizeF(canvas.size()) * TextRoom);
    QFont font = displayFont(10);
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    double width = 1;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSize size(qCeil(width) + 2, qCeil(metrics.lineSpacing() * double(lines.size())) + 2);
    QRect rect(QPoint(), size.boundedTo(canvas.size()));
    rect.moveCenter(canvas.center());
    return {textPicture(lines, pixels, fore, back, rect.size()), rect};
}

// The clock's font size and panel on `canvas`: fitted to the widest time
// there can be, so the clock does not breathe as it ticks.
std::pair<int, QRect> clockFit(const QRect &canvas)
{
    QFont font = displayFont(10);
    QChar widest = QLatin1Char('0');
    {
        font.setPixelSize(100);
        const QFontMetricsF metrics(font);
        for (char c = '0'; c <= '9'; ++c)
            if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
                widest = QLatin1Char(c);
    }
    const QString sample = QString(QStringLiteral("00:00:00")).replace(QLatin1Char('0'), widest);
    // The panel around the digits takes a fifth of their height more.
    const int pixels = fittedPixelSize({sample}, QSizeF(canvas.size()) * (TextRoom / 1.2));
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    const QSize size(qCeil(metrics.horizontalAdvance(sample) + metrics.height() * 0.4),
                     qCeil(metrics.height() * 1.2));
    QRect rect(QPoint(), size.boundedTo(canvas.size()));
    rect.moveCenter(canvas.center());
    return {pixels, rect};
}

// The time of day on a panel of the digits' colours.
Placed clockPicture(int pixels, const QRect &rect, QColor fore, QColor back)
{
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    return {textPicture({now}, pixels, fore, back, rect.size()), rect};
}

QRect centred(QSize size, const QRect &canvas)
{
    QRect rect(QPoint(), size);
    rect.moveCenter(canvas.center());
    return rect;
}

// Fills the canvas but `hole`, so the picture put there never flickers
// through the fill.
void fillAround(PaintTarget &target, const QRect &canvas, const QRect &hole, QColor colour)
{
    for (const QRect &r : QRegion(canvas).subtracted(QRegion(hole)))
        target.fill(r, colour);
}

} // namespace

IntermissionView::IntermissionView(Intermission &intermission, Board &board, QObject *parent)
    : DisplayCover(parent)
    , m_intermission(intermission)
    , m_board(board)
{
    m_decoder.setMaxThreadCount(1);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        m_screenSize = screen->geometry().size() * screen->devicePixelRatio();
    m_colours = colours();
    m_shown = m_intermission.shown();
    m_folder = m_intermission.folder();

    m_fadeTimer.setInterval(16);
    m_fadeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_fadeTimer, &QTimer::timeout, this, &IntermissionView::fadeStep);
    connect(&m_turn, &QTimer::timeout, this, &IntermissionView::turn);
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        scheduleTick();
        Q_EMIT changed();
    });
    connect(&m_intermission, &Intermission::changed, this, &IntermissionView::intermissionChanged);
    connect(&m_intermission, &Intermission::slidesChanged, this, [this] {
        m_turn.setInterval(m_intermission.secondsPerSlide() * 1000);
        if (m_intermission.folder() == m_folder)
            return;
        m_folder = m_intermission.folder();
        m_current = {};
        m_previous = {};
        if (m_shown == Shown::Pause)
            turn();
    });
    m_turn.setInterval(m_intermission.secondsPerSlide() * 1000);
    m_viewer = m_board.addViewer([this] { boardChanged(); });
    intermissionChanged();
}

IntermissionView::~IntermissionView()
{
    // No decoded slide comes back to a view that is gone.
    m_decoder.clear();
    m_decoder.waitForDone();
    m_board.removeViewer(m_viewer);
}

void IntermissionView::setKeeper(PictureKeeper *keeper)
{
    if (keeper == m_keeper)
        return;
    m_keeper = keeper;
    // What the keeper before held is given back; a slide only it had is
    // decoded again.
    m_message = {};
    m_fadeTimer.stop();
    m_previous = {};
    if (!m_current.kept.isNull()) {
        const QString name = m_current.name;
        m_current = {};
        m_current.name = name;
        if (m_shown == Shown::Pause)
            request(name);
    }
    if (covers())
        Q_EMIT changed();
}

IntermissionView::Colours IntermissionView::colours() const
{
    return {toColor(m_board[windowId()].backColor), toColor(m_board[cellId(0)].foreColor),
            toColor(m_board[panelId(0)].backColor)};
}

bool IntermissionView::covers() const
{
    return m_shown != Shown::Board;
}

// Only a change of the colours matters here; frames go on beneath.
void IntermissionView::boardChanged()
{
    (void)m_board.takeChanges(m_viewer);
    const Colours now = colours();
    if (now == m_colours)
        return;
    m_colours = now;
    if (!covers())
        return;
    // Slides are laid on the screen colour: decoded again on the new one.
    if (m_current.has() && m_current.background != m_colours.screen && m_shown == Shown::Pause)
        request(m_current.name);
    Q_EMIT changed();
}

void IntermissionView::intermissionChanged()
{
    const Shown before = m_shown;
    m_shown = m_intermission.shown();
    if (m_shown == Shown::Pause && before != Shown::Pause) {
        m_turn.start();
        // The slide shown last comes back at once; the next one follows.
        if (!m_current.has()) {
            turn();
        } else {
            m_noSlides = false;
            // The "Screen" colour or the screen's size changed while
            // something else was shown.
            if (m_current.background != m_colours.screen || m_current.fit != m_screenSize)
                request(m_current.name);
        }
    } else if (m_shown != Shown::Pause && before == Shown::Pause) {
        m_turn.stop();
        m_fadeTimer.stop();
        m_previous = {};
    }
    scheduleTick();
    Q_EMIT changed();
}

bool IntermissionView::showsSlide() const
{
    return m_shown == Shown::Pause && !m_noSlides && m_current.has();
}

bool IntermissionView::showsClock() const
{
    return m_shown == Shown::Clock || (m_shown == Shown::Pause && !showsSlide() && !m_waiting);
}

void IntermissionView::scheduleTick()
{
    if (!showsClock()) {
        m_tick.stop();
        return;
    }
    // Just after the next whole second, so the clock changes with it.
    const int left = 1000 - QTime::currentTime().msec();
    m_tick.start(left + 2);
}

void IntermissionView::nextSlide()
{
    if (m_shown != Shown::Pause)
        return;
    m_turn.start();
    turn();
}

// At every turn the folder is read again: files added, renamed or removed
// are seen without a restart.
void IntermissionView::turn()
{
    const QStringList names = slideNames(m_intermission.folder());
    if (names.isEmpty()) {
        const bool had = !m_noSlides || m_current.has();
        m_noSlides = true;
        m_waiting = false;
        m_current = {};
        m_previous = {};
        scheduleTick();
        if (had)
            Q_EMIT changed();
        return;
    }
    m_failures = 0;
    request(slideAfter(names, m_current.name));
}

void IntermissionView::request(const QString &name)
{
    const quint64 generation = ++m_generation;
    const QString path = QDir(m_intermission.folder()).filePath(name);
    const QSize fit = m_screenSize;
    const QColor background = m_colours.screen;
    m_waiting = !m_current.has();
    // Only the newest request counts: one waiting is dropped, so turns that
    // come faster than huge slides decode never queue up.
    m_decoder.clear();
    m_decoder.start([this, generation, name, path, fit, background] {
        const DecodedSlide slide = decodeSlide(path, fit, background);
        QMetaObject::invokeMethod(
            this,
            [this, generation, name, fit, background, slide] {
                decoded(generation, name, fit, background, slide);
            },
            Qt::QueuedConnection);
    });
}

void IntermissionView::decoded(quint64 generation, const QString &name, QSize fit, QColor background,
                               const DecodedSlide &slide)
{
    if (generation != m_generation)
        return;
    if (slide.image.isNull()) {
        qCWarning(lcShow).noquote() << "Bild übersprungen:" << QDir(m_intermission.folder()).filePath(name)
                                    << slide.problem;
        Q_EMIT slideSkipped(name, slide.problem);
        const QStringList names = slideNames(m_intermission.folder());
        if (++m_failures < names.size()) {
            request(slideAfter(names, name));
            return;
        }
        // Nothing readable: the time of day until the next turn looks again.
        m_noSlides = true;
        m_waiting = false;
        m_current = {};
        m_previous = {};
        scheduleTick();
        Q_EMIT changed();
        return;
    }
    m_failures = 0;
    m_noSlides = false;
    m_waiting = false;
    Slide next{name, slide.image, {}, slide.preview, slide.image.size(), fit, background};
    if (name == m_current.name && m_current.has()) {
        // The same slide for another screen size or colour: no fade.
        m_current = std::move(next);
    } else {
        m_previous = {};
        if (m_current.has() && m_shown == Shown::Pause) {
            m_previous = std::move(m_current);
            m_fadeClock.start();
            m_fadeTimer.start();
        }
        m_current = std::move(next);
    }
    scheduleTick();
    Q_EMIT changed();
    Q_EMIT slideShown(name);
}

double IntermissionView::fadeProgress() const
{
    if (!m_previous.has() || !m_fadeClock.isValid())
        return 1;
    return std::clamp(double(m_fadeClock.elapsed()) / FadeMs, 0.0, 1.0);
}

void IntermissionView::fadeStep()
{
    if (fadeProgress() >= 1) {
        m_fadeTimer.stop();
        m_previous = {};
        // The old slide and the fade's pictures are gone: their memory too.
        returnFreedMemory();
    }
    Q_EMIT changed();
}

// Sent to the keeper once, the first time it is painted: the program's
// own full-size copy goes then.
void IntermissionView::keep(Slide &slide)
{
    if (!m_keeper || slide.image.isNull() || !slide.kept.isNull())
        return;
    slide.kept = m_keeper->keep(slide.image);
    if (!slide.kept.isNull())
        slide.image = QImage();
}

void IntermissionView::paintSlide(PaintTarget &target, const QRect &canvas, const QColor &background)
{
    // Scaled once per screen size: a new size decodes the slide again and
    // shows a quick scaling until then (or the screen colour, where only
    // the keeper has the slide).
    if (m_current.fit != canvas.size()) {
        if (m_shown == Shown::Pause && canvas.size() != m_screenSize) {
            m_screenSize = canvas.size();
            request(m_current.name);
        }
        if (m_current.image.isNull()) {
            target.fill(canvas, background);
            return;
        }
        const QImage image = m_current.image.scaled(
            m_current.size.scaled(canvas.size(), Qt::KeepAspectRatio).expandedTo({1, 1}),
            Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QRect rect = centred(image.size(), canvas);
        fillAround(target, canvas, rect, background);
        target.blend(rect, image, rect.topLeft());
        return;
    }
    keep(m_current);
    const double t = fadeProgress();
    const bool fading = t < 1 && m_previous.has();
    if (fading)
        keep(m_previous);
    const QRect rect = centred(m_current.size, canvas);
    const QRect before = fading ? centred(m_previous.size.boundedTo(canvas.size()), canvas) : QRect();
    const QRect area = rect | before;
    fillAround(target, canvas, area, background);
    // Composed where both pictures are: here, or by the keeper.
    if (fading && !m_previous.kept.isNull() && !m_current.kept.isNull()) {
        target.fadeKept(area, background, m_previous.kept, before, m_current.kept, rect, t);
        return;
    }
    if (!fading) {
        if (!m_current.kept.isNull())
            target.copyKept(rect, m_current.kept, rect.topLeft());
        else
            target.blend(rect, m_current.image, rect.topLeft());
        return;
    }
    // The cross-fade: the old slide (on the screen colour) gives way to the
    // new one over the area both cover. Where the keeper refused one of
    // them, the other is read back.
    const QImage image = m_current.kept.isNull() ? m_current.image : m_current.kept.image();
    const QImage old = m_previous.kept.isNull() ? m_previous.image : m_previous.kept.image();
    target.blend(area, fadePicture(area, background, old, before, image, rect, t), area.topLeft());
}

void IntermissionView::paint(PaintTarget &target, const QRect &canvas, qreal ratio)
{
    Q_UNUSED(ratio)
    paintOn(target, canvas, m_keeper);
}

void IntermissionView::paintOn(PaintTarget &target, const QRect &canvas, PictureKeeper *keeper)
{
    if (m_shown != Shown::Pause && canvas.size() != m_screenSize && canvas.size().isValid())
        m_screenSize = canvas.size();
    const QColor background = m_colours.screen;
    switch (m_shown) {
    case Shown::Board: return;
    case Shown::Black: target.fill(canvas, Qt::black); return;
    case Shown::Pause:
        if (showsSlide()) {
            paintSlide(target, canvas, background);
            return;
        }
        if (m_waiting) {
            target.fill(canvas, background);
            return;
        }
        break;
    case Shown::Text:
        if (!m_intermission.message().isEmpty()) {
            const MessagePicture &text = messageFor(canvas, keeper);
            fillAround(target, canvas, text.rect, background);
            if (!text.kept.isNull())
                target.copyKept(text.rect, text.kept, text.rect.topLeft());
            else
                target.blend(text.rect, text.picture, text.rect.topLeft());
        } else {
            target.fill(canvas, background);
        }
        return;
    case Shown::Clock: break;
    }
    if (m_clockCanvas != canvas.size() || m_clockRect.isEmpty()) {
        std::tie(m_clockPixels, m_clockRect) = clockFit(canvas);
        m_clockCanvas = canvas.size();
    }
    const Placed clock = clockPicture(m_clockPixels, m_clockRect, m_colours.digitsFore, m_colours.digitsBack);
    fillAround(target, canvas, clock.rect, background);
    target.blend(clock.rect, clock.picture, clock.rect.topLeft());
}

const IntermissionView::MessagePicture &IntermissionView::messageFor(const QRect &canvas,
                                                                     PictureKeeper *keeper)
{
    const QString text = m_intermission.message();
    const bool painted = keeper ? m_message.kept.keeper() == keeper : !m_message.picture.isNull();
    if (m_message.text != text || m_message.canvas != canvas.size() ||
        m_message.fore != m_colours.digitsFore || m_message.back != m_colours.screen || !painted) {
        m_message = {};
        const Placed placed = messagePicture(text, canvas, m_colours.digitsFore, m_colours.screen);
        KeptPicture kept = keeper ? keeper->keep(placed.picture) : KeptPicture();
        m_message = {text,
                     canvas.size(),
                     m_colours.digitsFore,
                     m_colours.screen,
                     kept.isNull() ? placed.picture : QImage(),
                     std::move(kept),
                     placed.rect};
    }
    return m_message;
}

void IntermissionView::paintPreview(QPainter &painter, const QRect &canvas, qreal ratio)
{
    Q_UNUSED(ratio)
    if (m_shown == Shown::Pause && showsSlide()) {
        // The display's slide scaled down, without deciding the decode size.
        const QSize size = m_current.size.scaled(canvas.size(), Qt::KeepAspectRatio).expandedTo({1, 1});
        painter.fillRect(canvas, m_colours.screen);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(centred(size, canvas)), m_current.preview);
        return;
    }
    // The display's sizes and pictures stay what they are.
    const QSize keep = m_screenSize;
    MessagePicture keepMessage = std::exchange(m_message, {});
    const QSize keepClockCanvas = m_clockCanvas;
    const int keepClockPixels = m_clockPixels;
    const QRect keepClockRect = m_clockRect;
    PainterTarget target(painter);
    paintOn(target, canvas, nullptr);
    m_screenSize = keep;
    m_message = std::move(keepMessage);
    m_clockCanvas = keepClockCanvas;
    m_clockPixels = keepClockPixels;
    m_clockRect = keepClockRect;
}

} // namespace oxel
