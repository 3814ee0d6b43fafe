#include "board/form1.h"

#include "platform/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace oxel {

namespace {

QColor toQColor(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

int panelOf(ElementId id)
{
    return id.index / Board::CellsPerLine;
}

} // namespace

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

    // Load step: the window and the board take the screen's size once; a
    // later change of resolution is not followed.
    const QScreen *screen = QGuiApplication::primaryScreen();
    m_screenGeometry = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(m_screenGeometry);
    const ElementId window = Form1Window();
    m_board.setLeft(window, 0);
    m_board.setTop(window, 0);
    m_board.setWidth(window, pixelsToTwips(m_screenGeometry.width(), screen));
    m_board.setHeight(window, pixelsToTwips(m_screenGeometry.height(), screen));

    // Everything is painted when the window is first shown.
    m_viewer = m_board.addViewer([this] { scheduleFlush(); });
    followVisibility();
}

Form1::~Form1()
{
    m_board.removeViewer(m_viewer);
}

QRect Form1::boardRect(const Element &e) const
{
    const QScreen *s = screen();
    const int left = int(std::lround(twipsToPixelsF(e.left, s)));
    const int top = int(std::lround(twipsToPixelsF(e.top, s)));
    const int right = int(std::lround(twipsToPixelsF(double(e.left) + e.width, s)));
    const int bottom = int(std::lround(twipsToPixelsF(double(e.top) + e.height, s)));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect Form1::elementRect(ElementId id) const
{
    const Element &e = m_board[id];
    switch (id.kind) {
    case ElementKind::Window: return rect();
    case ElementKind::Panel:
    case ElementKind::Caption:
    case ElementKind::Footer: return boardRect(e);
    case ElementKind::CharCell:
    case ElementKind::SepCell:
        return boardRect(e).translated(boardRect(m_board[PicD(panelOf(id))]).topLeft());
    }
    return QRect();
}

Form1::Painting Form1::painting(ElementId id) const
{
    const Element &e = m_board[id];
    Painting p;
    if (id.kind == ElementKind::Window) {
        p.rect = rect();
        return p;
    }
    if (!e.visible)
        return p;
    const QRect box = elementRect(id);
    const bool cell = id.kind == ElementKind::CharCell || id.kind == ElementKind::SepCell;
    QRect clip = box;
    if (cell) {
        const Element &panel = m_board[PicD(panelOf(id))];
        if (!panel.visible)
            return p;
        clip &= boardRect(panel);
    }
    if (id.kind != ElementKind::Panel && !e.caption.isEmpty()) {
        const TextImageCache::Entry text = m_texts.text(e.caption, e.fontSize, e.foreColor, *this);
        // Like a label: at the top of its box, left or centred, clipped by it.
        const int x = e.alignment == Alignment::Centre ? qRound((box.width() - text.advance) / 2) : 0;
        p.text = text.image;
        p.textAt = box.topLeft() + QPoint(x, 0) + text.offset;
    }
    // A transparent cell covers only its ink; panels and labels are opaque.
    p.rect = cell ? (p.text.isNull() ? QRect() : QRect(p.textAt, p.text.size()) & clip) : box;
    return p;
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
        return;
    }
    if (!m_paintedKnown || changes.test(size_t(Board::slot(Form1Window())))) {
        for (int s = 0; s < Board::ElementCount; ++s)
            m_painted[size_t(s)] = painting(Board::idAt(s));
        m_paintedKnown = true;
        update();
        return;
    }

    // Cells repaint as one rectangle per line, the bounds of what they
    // covered before and cover now: a frame that moves every cell then asks
    // for four plain rectangles, not a region of a hundred pieces.
    QRegion dirty;
    std::array<QRect, Board::Lines> lines;
    auto refresh = [&](ElementId id) {
        Painting &stored = m_painted[size_t(Board::slot(id))];
        const QRect painted = stored.rect;
        stored = painting(id);
        const QRect &now = stored.rect;
        if (id.kind == ElementKind::CharCell || id.kind == ElementKind::SepCell)
            lines[size_t(panelOf(id))] |= painted | now;
        else
            dirty += QRegion(painted) + now;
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
    for (const QRect &line : lines)
        dirty += line;
    if (!dirty.isEmpty())
        update(dirty);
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

void Form1::keyPressEvent(QKeyEvent *event)
{
    // The character typed, not the key: "Q" and "C" do not hide the window.
    const QString text = event->text();
    if (event->key() == Qt::Key_Escape || text == QLatin1String("q") || text == QLatin1String("c")) {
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
    std::array<Painting, Board::ElementCount> fresh;
    const bool current = m_paintedKnown && !m_board.hasChanges(m_viewer);
    if (!current) {
        for (int s = 0; s < Board::ElementCount; ++s)
            fresh[size_t(s)] = painting(Board::idAt(s));
    }
    const std::array<Painting, Board::ElementCount> &all = current ? m_painted : fresh;

    // One plain rectangle clip at a time: the raster engine fills and blits
    // a rectangle directly, where a many-part clip region costs spans.
    QPainter painter(this);

    // The screen colour only where no panel or opaque label lies over it,
    // so a repaint writes each pixel about once.
    QRegion background = event->region();
    for (int s = 1; s < Board::ElementCount; ++s) {
        const ElementKind kind = Board::idAt(s).kind;
        if (kind == ElementKind::Panel || kind == ElementKind::Caption || kind == ElementKind::Footer)
            background -= all[size_t(s)].rect;
    }
    const QColor screen = toQColor(m_board[Form1Window()].backColor);
    for (const QRect &r : background) {
        painter.setClipRect(r);
        painter.fillRect(r, screen);
    }

    for (const QRect &area : event->region()) {
        painter.setClipRect(area);
        paintArea(painter, area, all);
    }
}

void Form1::paintArea(QPainter &painter, const QRect &area,
                      const std::array<Painting, Board::ElementCount> &all) const
{
    auto at = [&](ElementId id) -> const Painting & { return all[size_t(Board::slot(id))]; };
    auto drawText = [&](const Painting &p, const QRect &clip) {
        const QRect target = QRect(p.textAt, p.text.size()) & clip;
        if (!p.text.isNull() && !target.isEmpty())
            painter.drawImage(target, p.text, target.translated(-p.textAt));
    };

    // Caption labels and the footer: opaque labels on the window.
    auto drawLabel = [&](ElementId id) {
        const Painting &p = at(id);
        const QRect box = p.rect & area;
        if (box.isEmpty())
            return;
        painter.fillRect(box, toQColor(m_board[id].backColor));
        drawText(p, box);
    };
    for (int k = 0; k < Board::Captions; ++k)
        drawLabel(LabC(k));
    drawLabel(Label3());

    // Panels lie over the labels; each clips its transparent cells.
    for (int k = 0; k < Board::Lines; ++k) {
        const QRect panel = at(PicD(k)).rect & area;
        if (panel.isEmpty())
            continue;
        const Rgb back = m_board[PicD(k)].backColor;
        painter.fillRect(panel, toQColor(back));
        std::array<ElementId, 2 * Board::CellsPerLine> cells;
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            cells[size_t(2 * j)] = LabA(k * Board::CellsPerLine + j);
            cells[size_t(2 * j + 1)] = LabB(k * Board::CellsPerLine + j);
        }
        for (const ElementId id : cells) {
            const Painting &p = at(id);
            const QRect clip = p.rect & area;
            if (clip.isEmpty())
                continue;
            // A text whose image shares no pixel with another one is copied
            // ready-laid over the panel's colour instead of blended: the same
            // pixels, and a quarter to a third off the repaint of a frame.
            const bool alone = std::none_of(cells.begin(), cells.end(), [&](ElementId other) {
                return !(other == id) && at(other).rect.intersects(p.rect);
            });
            if (!alone) {
                drawText(p, clip);
                continue;
            }
            const Element &e = m_board[id];
            const QImage opaque = m_texts.opaqueText(e.caption, e.fontSize, e.foreColor, back, *this).image;
            painter.drawImage(clip, opaque, clip.translated(-p.textAt));
        }
    }
}

} // namespace oxel
