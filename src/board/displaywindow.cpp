#include "board/displaywindow.h"

#include "board/displaycover.h"
#include "board/displaykeys.h"
#include "platform/gui/twips.h"
#include "platform/seams/logging.h"
#include "platform/x11/windowmanagerhints.h"
#include "platform/x11/x11surface.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <QtMath>

#include <algorithm>
#include <array>
#include <vector>

namespace oxel {

namespace {

// How often and how long the window manager's state is looked at after a
// show, a move or a press: 150 ms apart, for 1.5 s.
constexpr int ManagerCheckMs = 150;
constexpr int ManagerChecks = 10;

// The device pixels that a region of the widget's own covers, and the other
// way round: at a ratio like 1.5 a pixel of one lies across two of the other.
QRegion toDevice(const QRegion &region, qreal ratio)
{
    if (ratio == 1)
        return region;
    QRegion out;
    for (const QRect &r : region)
        out += QRect(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                     QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
    return out;
}

QRegion toLogical(const QRegion &region, qreal ratio)
{
    return ratio == 1 ? region : toDevice(region, 1 / ratio);
}

} // namespace

DisplayWindow::DisplayWindow(Board &board, OpenFrame openFrame, QWidget *parent)
    // A tool window has no task-bar entry; the board draws its own edges.
    // On X11 the window manager is told it is a normal window all the same
    // (putOnAllDesktopsBeforeMap), so that it takes it full-screen again.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_board(board)
    , m_openFrame(std::move(openFrame))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // On X11 the server fills the flat areas and copies the digits from
    // pictures it keeps, so a frame's pixels are not written in the program
    // and copied again by the server (see X11Surface).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        setAttribute(Qt::WA_PaintOnScreen);
    setFocusPolicy(Qt::StrongFocus);

    // The pointer is a fully transparent 32 x 32 picture over the whole
    // window, panels and labels included (they are painted, not widgets).
    QPixmap blank(32, 32);
    blank.fill(Qt::transparent);
    setCursor(QCursor(blank));

    // Load step: the window and the board take the primary screen's size;
    // cover() moves them to another screen or size later.
    const ElementId window = windowId();
    m_board.setLeft(window, 0);
    m_board.setTop(window, 0);
    cover(QGuiApplication::primaryScreen());

    // Everything is painted when the window is first shown.
    m_managerCheck.setInterval(ManagerCheckMs);
    connect(&m_managerCheck, &QTimer::timeout, this, [this] {
        if (--m_managerChecksLeft <= 0 || !isVisible())
            m_managerCheck.stop();
        if (isVisible() && !m_withoutManager)
            askForAllDesktopsAndFullScreen(winId());
    });

    m_shown.copyElements(m_board, Board::ChangeSet().set());
    m_frames = m_board.frameCount();
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &DisplayWindow::lineQuiet);
    m_viewer = m_board.addViewer([this] { boardChanged(); });
    followVisibility();
}

DisplayWindow::~DisplayWindow()
{
    // The cover's pictures kept on the server go with the window.
    setSurface(nullptr);
    m_board.removeViewer(m_viewer);
}

BoardPainter::Canvas DisplayWindow::canvas() const
{
    // In device pixels, so that texts are drawn at the screen's resolution
    // and every copy lands pixel for pixel; the board scales by the ratio.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    return BoardPainter::Canvas{this, QRect(QPoint(0, 0), pixels), screen(), ratio};
}

QRect DisplayWindow::elementRect(ElementId id) const
{
    return m_painter.elementRect(id, canvas());
}

BoardPainter::Painting DisplayWindow::painting(ElementId id) const
{
    return m_painter.painting(id, canvas());
}

QRect DisplayWindow::paintedRect(ElementId id) const
{
    return painting(id).rect;
}

// Runs inside the board's write. Taking the changes at once makes the board
// call again at its next write, so the end of a frame is seen the moment it
// comes, before the bytes after it in the same read change the board again.
void DisplayWindow::boardChanged()
{
    m_pending |= m_board.takeChanges(m_viewer);
    if (m_board.frameCount() != m_frames) {
        m_frames = m_board.frameCount();
        takePending();
    } else if (m_pending.none()) {
        return;
    } else if (m_openFrame && m_openFrame()) {
        holdForFrame();
        return;
    }
    // Painted once the handler that made the change has returned, so a
    // burst of changes (or a read of several frames) is painted once.
    if (!m_settleQueued) {
        m_settleQueued = true;
        QMetaObject::invokeMethod(this, &DisplayWindow::settle, Qt::QueuedConnection);
    }
}

// Changes made while a frame is open wait for its end; the timer looks at
// most once a refresh whether the line has gone quiet, never once a byte.
void DisplayWindow::holdForFrame()
{
    if (!m_quiet.isActive())
        m_quiet.start(RefreshMs);
}

void DisplayWindow::settle()
{
    m_settleQueued = false;
    if (m_pending.any()) {
        if (m_openFrame && m_openFrame())
            holdForFrame();
        else
            takePending();
    }
    showTaken();
}

// A frame that stays open with its line quiet (a device unplugged or a cable
// pulled in the middle of it) shows what it brought one refresh after its
// last byte.
void DisplayWindow::lineQuiet()
{
    if (m_pending.none())
        return;
    if (const std::optional<Clock::time_point> lastByte = m_openFrame ? m_openFrame() : std::nullopt) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *lastByte + std::chrono::milliseconds(RefreshMs) - Clock::now());
        if (left.count() > 0) {
            m_quiet.start(int(left.count()));
            return;
        }
    }
    takePending();
    showTaken();
}

void DisplayWindow::takePending()
{
    m_shown.copyElements(m_board, m_pending);
    m_taken |= m_pending;
    m_pending.reset();
}

void DisplayWindow::flushChanges()
{
    takePending();
    showTaken();
}

void DisplayWindow::showTaken()
{
    const Board::ChangeSet changes = std::exchange(m_taken, {});
    if (changes.none())
        return;

    if (changes.test(size_t(Board::slot(windowId()))))
        followVisibility();

    // A hidden window only notes that its picture is out of date; showing it
    // paints everything anew.
    if (!isVisible() || covered()) {
        m_paintedKnown = false;
        return;
    }
    const BoardPainter::Canvas now = canvas();
    if (!m_paintedKnown || changes.test(size_t(Board::slot(windowId()))) ||
        now.rect != m_paintedCanvas.rect || now.scale != m_paintedCanvas.scale) {
        m_painted = m_painter.paintings(now);
        m_paintedCanvas = now;
        m_paintedKnown = true;
        // Through the paint cycle, which on X11 paints on the server too.
        update();
        return;
    }

    // Each changed cell repaints its own rectangle, what it covered before
    // and covers now, not its line's band. The rectangles of one line share
    // its top and bottom, so the region stays a row of a few plain
    // rectangles a line: cut into bands it would cost a paint call a piece.
    QRegion dirty;
    std::array<std::vector<QRect>, Board::Lines> cells;
    auto refresh = [&](ElementId id) {
        BoardPainter::Painting &stored = m_painted[size_t(Board::slot(id))];
        const QRect painted = stored.rect;
        stored = painting(id);
        const QRect covered = painted | stored.rect;
        if (covered.isEmpty())
            return;
        if (id.kind == ElementKind::Cell || id.kind == ElementKind::Separator)
            cells[size_t(id.index / Board::CellsPerLine)].push_back(covered);
        else
            dirty += QRegion(painted) + stored.rect;
    };
    for (int s = 1; s < Board::ElementCount; ++s) {
        if (!changes.test(size_t(s)))
            continue;
        const ElementId id = Board::idAt(s);
        refresh(id);
        // A panel that moves, resizes or hides takes its cells along.
        if (id.kind == ElementKind::Panel) {
            for (int i = id.index * Board::CellsPerLine; i < (id.index + 1) * Board::CellsPerLine; ++i) {
                refresh(cellId(i));
                refresh(separatorId(i));
            }
        }
    }
    for (std::vector<QRect> &line : cells) {
        if (line.empty())
            continue;
        int top = line.front().top();
        int bottom = line.front().bottom();
        for (const QRect &r : line) {
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
        std::sort(line.begin(), line.end(),
                  [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
        int left = line.front().left();
        int right = line.front().right();
        for (const QRect &r : line) {
            if (r.left() > right + 1) {
                dirty += QRect(QPoint(left, top), QPoint(right, bottom));
                left = r.left();
            }
            right = std::max(right, r.right());
        }
        dirty += QRect(QPoint(left, top), QPoint(right, bottom));
    }
    if (!dirty.isEmpty() && !paintOnServer(dirty, m_painted))
        update(toLogical(dirty, now.scale));
}

X11Surface *DisplayWindow::surface()
{
    if (!testAttribute(Qt::WA_PaintOnScreen))
        return nullptr;
    if (!m_surface || m_surface->window() != winId())
        setSurface(std::make_unique<X11Surface>(winId()));
    if (!m_surface->usable()) {
        // Qt's backing store, as on any other window system, from now on.
        qCInfo(lcDisplay) << "the display window is painted through Qt's backing store:" << m_surface->why();
        setSurface(nullptr);
        setAttribute(Qt::WA_PaintOnScreen, false);
        update();
        return nullptr;
    }
    return m_surface.get();
}

// The cover keeps its big pictures on the server where the surface can,
// and gives them back before the surface goes.
void DisplayWindow::setSurface(std::unique_ptr<X11Surface> surface)
{
    if (m_cover)
        m_cover->setKeeper(nullptr);
    m_surface = std::move(surface);
    if (m_cover && m_surface && m_surface->keepsPictures())
        m_cover->setKeeper(m_surface.get());
}

bool DisplayWindow::paintOnServer(const QRegion &region, const BoardPainter::Paintings &all)
{
    X11Surface *target = surface();
    if (!target)
        return false;
    m_painter.paint(target->begin(), region, all, canvas());
    target->end();
    return true;
}

void DisplayWindow::setCover(DisplayCover *cover)
{
    if (m_cover) {
        disconnect(m_cover, nullptr, this, nullptr);
        m_cover->setKeeper(nullptr);
    }
    m_cover = cover;
    if (m_cover) {
        connect(m_cover, &DisplayCover::changed, this, &DisplayWindow::coverChanged);
        if (m_surface && m_surface->keepsPictures())
            m_cover->setKeeper(m_surface.get());
    }
    coverChanged();
}

qsizetype DisplayWindow::serverBytes() const
{
    return m_surface ? m_surface->keptBytes() : 0;
}

bool DisplayWindow::covered() const
{
    return m_cover && m_cover->covers();
}

// The whole window anew: the cover's picture, or the board as it is now
// (it took its frames all the while).
void DisplayWindow::coverChanged()
{
    m_paintedKnown = false;
    if (isVisible())
        update();
}

void DisplayWindow::cover(QScreen *screen)
{
    m_screenGeometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const ElementId window = windowId();
    m_board.setWidth(window, pixelsToTwips(m_screenGeometry.width(), screen));
    m_board.setHeight(window, pixelsToTwips(m_screenGeometry.height(), screen));
    if (screen)
        setScreen(screen);
    if (!isVisible()) {
        setGeometry(m_screenGeometry);
        return;
    }
    // The window manager keeps a full-screen window where it is: leave that
    // state, move, and take it again on the new screen, on top.
    showNormal();
    setGeometry(m_screenGeometry);
    takeScreen();
    present();
}

void DisplayWindow::setCoverWithoutManager(bool without)
{
    m_withoutManager = without;
    // Asking for full screen again would hand the window back to the manager.
    if (without)
        m_managerCheck.stop();
}

void DisplayWindow::takeScreen()
{
    if (!m_withoutManager) {
        showFullScreen();
        return;
    }
    if (isFullScreen() || isMinimized())
        showNormal();
    setGeometry(m_screenGeometry);
    show();
}

void DisplayWindow::followVisibility()
{
    const bool wanted = m_shown[windowId()].visible;
    if (wanted == isVisible())
        return;
    if (wanted) {
        setGeometry(m_screenGeometry);
        // On every virtual desktop: the operator switching desktops on the
        // laptop must not take the board off the projector.
        putOnAllDesktopsBeforeMap(winId());
        takeScreen();
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
    } else {
        hide();
        Q_EMIT hidden();
    }
}

void DisplayWindow::present()
{
    flushChanges();
    if (!isVisible())
        return;
    // Shown already, perhaps behind the setup window the operator clicked,
    // or minimised.
    if (m_withoutManager) {
        if (isFullScreen() || isMinimized())
            takeScreen();
    } else {
        if (!isFullScreen() || isMinimized())
            showFullScreen();
        holdWindowManagerState();
    }
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void DisplayWindow::holdWindowManagerState()
{
    // The window manager may drop full screen or all desktops without Qt's
    // state saying so (after a move, a minimise): asked again now and while
    // it settles, which changes nothing where they hold.
    askForAllDesktopsAndFullScreen(winId());
    m_managerChecksLeft = ManagerChecks;
    m_managerCheck.start();
}

void DisplayWindow::keyPressEvent(QKeyEvent *event)
{
    // The character typed, not the key: "Q" and "C" do not hide the window.
    if (hidesDisplay(event->key(), event->modifiers(), event->text())) {
        m_board.setVisible(windowId(), false);
        flushChanges();
        return;
    }
    if (!event->text().isEmpty())
        Q_EMIT keyTyped(event->modifiers(), event->text());
    QWidget::keyPressEvent(event);
}

void DisplayWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the window system: the board must not go on saying shown.
    m_board.setVisible(windowId(), false);
    event->accept();
}

void DisplayWindow::paintEvent(QPaintEvent *event)
{
    // What the last flush worked out, unless the shown board or the canvas
    // has moved on since.
    const BoardPainter::Canvas now = canvas();
    if (covered()) {
        X11Surface *target = testAttribute(Qt::WA_PaintOnScreen) && !redirected(nullptr) && !sharedPainter()
                                 ? surface()
                                 : nullptr;
        if (target) {
            m_cover->paint(target->begin(), now.rect, now.scale);
            target->end();
            return;
        }
        QPainter painter(this);
        painter.setWorldTransform(QTransform::fromScale(1 / now.scale, 1 / now.scale));
        PainterTarget onPainter(painter);
        m_cover->paint(onPainter, now.rect, now.scale);
        return;
    }
    const bool current = m_paintedKnown && m_taken.none() && now.rect == m_paintedCanvas.rect &&
                         now.scale == m_paintedCanvas.scale;
    const BoardPainter::Paintings fresh = current ? BoardPainter::Paintings() : m_painter.paintings(now);
    const BoardPainter::Paintings &all = current ? m_painted : fresh;
    const QRegion region = toDevice(event->region(), now.scale);
    // Painted on the server unless the widget is being drawn into something
    // else (grab(), render()), which takes a painter as usual.
    if (testAttribute(Qt::WA_PaintOnScreen) && !redirected(nullptr) && !sharedPainter()) {
        paintOnServer(region, all);
        return;
    }
    QPainter painter(this);
    // The painter's own scale undone: the board is laid out in device pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / now.scale, 1 / now.scale));
    m_painter.paint(painter, region, all, now);
}

} // namespace oxel
