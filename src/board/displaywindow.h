#pragma once

// The display window: paints the display board full-screen for the audience,
// follows the board's window visibility and hides on q, c or Esc. Holds no
// scoreboard state of its own; every change of the board repaints only the
// elements that changed.

#include "board/board.h"
#include "board/boardpainter.h"
#include "board/textimagecache.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace oxel {

class X11Surface;

class DisplayWindow : public QWidget
{
    Q_OBJECT

public:
    // Runs the window's load step: the board's window takes the size of the
    // primary screen, in twips.
    explicit DisplayWindow(Board &board, QWidget *parent = nullptr);
    ~DisplayWindow() override;

    // Covers `screen` from now on: the board's window takes its size (the
    // composer reads it there), and a shown window moves over to it.
    void cover(QScreen *screen);

    // What an element covers on the window, in pixels: the whole of a panel
    // or opaque label, the ink of a transparent cell's text, clipped by its
    // cell and panel. Empty when it paints nothing.
    QRect paintedRect(ElementId id) const;
    // Where an element stands on the window, in pixels, before any clipping.
    QRect elementRect(ElementId id) const;

    // Applies the board's pending changes now instead of at the next turn
    // of the event loop.
    void flushChanges();

    // Follows a show of the board's window at once and brings the window to
    // the front with the keyboard focus, also when it was shown already.
    void present();

    // On X11 the window is painted with the X server's own requests, not
    // through Qt's paint engine.
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scheduleFlush();
    void followVisibility();
    void holdWindowManagerState();
    BoardPainter::Painting painting(ElementId id) const;
    BoardPainter::Canvas canvas() const;
    X11Surface *surface();
    bool paintOnServer(const QRegion &region, const BoardPainter::Paintings &all);

    Board &m_board;
    Board::ViewerId m_viewer = 0;
    QRect m_screenGeometry;
    // What each element covered when it was last asked to be painted;
    // unknown while the window is hidden.
    BoardPainter::Paintings m_painted;
    bool m_paintedKnown = false;
    bool m_flushQueued = false;
    // The window manager answers a move or a restore in its own time, and
    // may drop full screen while it does: looked at a few times after.
    QTimer m_managerCheck;
    int m_managerChecksLeft = 0;
    // On X11, while its window takes it; null before the first paint there.
    std::unique_ptr<X11Surface> m_surface;
    TextImageCache m_texts;
    BoardPainter m_painter{m_board, m_texts};
};

} // namespace oxel
