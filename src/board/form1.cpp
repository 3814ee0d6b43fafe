#include "board/form1.h"

#include "board/displaykeys.h"
#include "platform/twips.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <vector>

namespace oxel {

Form1::Form1(Board &board, QWidget *parent)
    // A tool window has no task-bar entry; the board draws its own edges.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_board(board)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    // The pointer is a fully transparent 32 x 32 picture over the whole
    // window, panels and labels included (they are painted, not widgets).
    QPixmap blank(32, 32);
    blank.fill(Qt::transparent);
    setCursor(QCursor(blank));

    // Load step: the window and the board take the primary screen's size;
    // cover() moves them to another screen or size later.
    const ElementId window = Form1Window();
    m_board.setLeft(window, 0);
    m_board.setTop(window, 0);
    cover(QGuiApplication::primaryScreen());

    // Everything is painted when the window is first shown.
    m_viewer = m_board.addViewer([this] { scheduleFlush(); });
    followVisibility();
}

Form1::~Form1()
{
    m_board.removeViewer(m_viewer);
}

BoardPainter::Canvas Form1::canvas() const
{
    return BoardPainter::Canvas{this, rect(), screen(), 1};
}

QRect Form1::elementRect(ElementId id) const
{
    return m_painter.elementRect(id, canvas());
}

BoardPainter::Painting Form1::painting(ElementId id) const
{
    return m_painter.painting(id, canvas());
}

QRect Form1::paintedRect(ElementId id) const
{
    return painting(id).rect;
}

void Form1::scheduleFlush()
{
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &Form1::flushChanges, Qt::QueuedConnection);
}

void Form1::flushChanges()
{
    m_flushQueued = false;
    const Board::ChangeSet changes = m_board.takeChanges(m_viewer);
    if (changes.none())
        return;

    if (changes.test(size_t(Board::slot(Form1Window()))))
        followVisibility();

    // A hidden window only notes that its picture is out of date; showing it
    // paints everything anew.
    if (!isVisible()) {
        m_paintedKnown = false;
        m_wholePainted = false;
        return;
    }
    if (!m_paintedKnown || changes.test(size_t(Board::slot(Form1Window())))) {
        m_painted = m_painter.paintings(canvas());
        m_paintedKnown = true;
        if (!paintWholeStraight()) {
            m_wholePainted = false;
            update();
        }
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
        if (id.kind == ElementKind::CharCell || id.kind == ElementKind::SepCell)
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
                refresh(LabA(i));
                refresh(LabB(i));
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
    if (!dirty.isEmpty() && !paintStraight(dirty))
        update(dirty);
}

QPaintDevice *Form1::straightDevice() const
{
    // On X11 the backing store is memory shared with the server, and every
    // paint through the widget first waits for the server to finish reading
    // what the last flush sent (a round trip), though a frame's cells are
    // mostly the very pixels the frame before sent. Repaints are painted
    // into the backing store and flushed from here instead: at worst the
    // server reads some new pixels a moment early, and they are sent again
    // at once. Any before the window's first whole paint goes the widget's
    // way.
    if (!m_paintStraight || !m_wholePainted)
        return nullptr;
    QBackingStore *store = backingStore();
    if (!store || !windowHandle() || store->size() != size())
        return nullptr;
    QPaintDevice *device = store->paintDevice();
    // The plain 32-bit image the server's usual visuals take; a store that
    // converts its pixels after each paint (as for some remote displays)
    // must be painted through the widget.
    const auto *image =
        device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    if (!image ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    return device;
}

bool Form1::paintStraight(const QRegion &dirty)
{
    // A few changed cells; larger repaints go the widget's way.
    qint64 area = 0;
    for (const QRect &r : dirty)
        area += qint64(r.width()) * r.height();
    if (area * 4 > qint64(width()) * height())
        return false;
    QPaintDevice *device = straightDevice();
    if (!device)
        return false;
    QPainter painter(device);
    m_painter.paint(painter, dirty, m_painted, canvas());
    painter.end();
    backingStore()->flush(dirty, windowHandle());
    return true;
}

bool Form1::paintWholeStraight()
{
    // A band at a time, each flushed as soon as it is painted: the server
    // copies one band while the next is painted, where a whole-window paint
    // through the widget hands it all at the end (at 3840 x 2160 it takes
    // the server milliseconds to copy, and the setup window's next paint
    // waits for that).
    QPaintDevice *device = straightDevice();
    if (!device)
        return false;
    constexpr int Bands = 8;
    const int bandHeight = (height() + Bands - 1) / Bands;
    for (int top = 0; top < height(); top += bandHeight) {
        const QRegion band(QRect(0, top, width(), std::min(bandHeight, height() - top)));
        QPainter painter(device);
        m_painter.paint(painter, band, m_painted, canvas());
        painter.end();
        backingStore()->flush(band, windowHandle());
    }
    return true;
}

void Form1::cover(QScreen *screen)
{
    m_screenGeometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const ElementId window = Form1Window();
    m_board.setWidth(window, pixelsToTwips(m_screenGeometry.width(), screen));
    m_board.setHeight(window, pixelsToTwips(m_screenGeometry.height(), screen));
    if (screen)
        setScreen(screen);
    if (!isVisible()) {
        setGeometry(m_screenGeometry);
        return;
    }
    // The window manager keeps a full-screen window where it is: leave that
    // state, move, and take it again on the new screen.
    showNormal();
    setGeometry(m_screenGeometry);
    showFullScreen();
}

void Form1::followVisibility()
{
    const bool wanted = m_board[Form1Window()].visible;
    if (wanted == isVisible())
        return;
    if (wanted) {
        setGeometry(m_screenGeometry);
        showFullScreen();
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
    } else {
        hide();
    }
}

void Form1::present()
{
    flushChanges();
    if (!isVisible())
        return;
    // Shown already, perhaps behind the setup window the operator clicked.
    if (!isFullScreen())
        showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    // The character typed, not the key: "Q" and "C" do not hide the window.
    if (HidesDisplay(event->key(), event->modifiers(), event->text())) {
        m_board.setVisible(Form1Window(), false);
        flushChanges();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closed by the window system: the board must not go on saying shown.
    m_board.setVisible(Form1Window(), false);
    event->accept();
}

void Form1::paintEvent(QPaintEvent *event)
{
    // What the last flush worked out, unless the board has moved on since.
    const bool current = m_paintedKnown && !m_board.hasChanges(m_viewer);
    const BoardPainter::Paintings fresh = current ? BoardPainter::Paintings() : m_painter.paintings(canvas());
    QPainter painter(this);
    m_painter.paint(painter, event->region(), current ? m_painted : fresh, canvas());
    if (isVisible() && event->region().contains(rect()))
        m_wholePainted = true;
}

} // namespace oxel
