#include "board/form1.h"

#include "platform/displayfont.h"
#include "platform/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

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
    m_board.takeChanges();
    for (int s = 0; s < Board::ElementCount; ++s)
        m_painted[size_t(s)] = paintedRect(Board::idAt(s));
    m_board.setChangeListener([this] { scheduleFlush(); });
    followVisibility();
}

Form1::~Form1()
{
    m_board.setChangeListener({});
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

QRect Form1::paintedRect(ElementId id) const
{
    const Element &e = m_board[id];
    switch (id.kind) {
    case ElementKind::Window:
        return rect();
    case ElementKind::Panel:
    case ElementKind::Caption:
    case ElementKind::Footer:
        return e.visible ? boardRect(e) : QRect();
    case ElementKind::CharCell:
    case ElementKind::SepCell: {
        const Element &panel = m_board[PicD(panelOf(id))];
        if (!e.visible || !panel.visible)
            return QRect();
        const QRect panelRect = boardRect(panel);
        return boardRect(e).translated(panelRect.topLeft()) & panelRect;
    }
    }
    return QRect();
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
    const Board::ChangeSet changes = m_board.takeChanges();
    if (changes.none())
        return;

    if (changes.test(size_t(Board::slot(Form1Window())))) {
        followVisibility();
        update();
    }

    QRegion dirty;
    auto refresh = [&](ElementId id) {
        QRect &painted = m_painted[size_t(Board::slot(id))];
        const QRect now = paintedRect(id);
        dirty += painted;
        dirty += now;
        painted = now;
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
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, toQColor(m_board[Form1Window()].backColor));

    double fontSize = -1;
    auto drawText = [&](const QRect &r, const Element &e) {
        if (e.caption.isEmpty())
            return;
        if (e.fontSize != fontSize) {
            fontSize = e.fontSize;
            painter.setFont(DisplayFont(fontSize));
        }
        painter.setPen(toQColor(e.foreColor));
        const Qt::Alignment h = e.alignment == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
        painter.drawText(r, int(h | Qt::AlignTop | Qt::TextSingleLine), e.caption);
    };

    // Caption labels and the footer: opaque labels on the window.
    auto drawLabel = [&](ElementId id) {
        const QRect r = paintedRect(id);
        if (r.isEmpty() || !r.intersects(exposed))
            return;
        const Element &e = m_board[id];
        painter.fillRect(r, toQColor(e.backColor));
        drawText(r, e);
    };
    for (int k = 0; k < Board::Captions; ++k)
        drawLabel(LabC(k));
    drawLabel(Label3());

    // Panels lie over the labels; each clips its transparent cells.
    for (int k = 0; k < Board::Lines; ++k) {
        const QRect panelRect = paintedRect(PicD(k));
        if (panelRect.isEmpty() || !panelRect.intersects(exposed))
            continue;
        painter.fillRect(panelRect, toQColor(m_board[PicD(k)].backColor));
        painter.save();
        painter.setClipRect(panelRect & exposed);
        for (int i = k * Board::CellsPerLine; i < (k + 1) * Board::CellsPerLine; ++i) {
            for (const ElementId id : {LabA(i), LabB(i)}) {
                const Element &e = m_board[id];
                if (!e.visible)
                    continue;
                const QRect r = boardRect(e).translated(panelRect.topLeft());
                if (r.intersects(exposed))
                    drawText(r, e);
            }
        }
        painter.restore();
    }
}

} // namespace oxel
