#pragma once

// The display window: paints the display board full-screen for the audience,
// follows the board's window visibility and hides on q, c or Esc. It shows
// whole frames: the board changes byte by byte, the window takes its changes
// at the end of each frame (and changes made outside a frame at once), and
// repaints only the elements that changed. It paints in the screen's own
// pixels at any device pixel ratio.

#include "board/board.h"
#include "board/boardpainter.h"
#include "board/textimagecache.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxel {

class DisplayCover;
class X11Surface;

class DisplayWindow : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    // When the last byte of the frame that is open came, nothing while no
    // frame is open (FrameDecoder::lastByteOfOpenFrame).
    using OpenFrame = std::function<std::optional<Clock::time_point>()>;
    // Changes of a frame whose line has gone quiet this long in the middle
    // of it are shown all the same: one refresh of a 60 Hz screen.
    static constexpr int RefreshMs = 16;

    // Runs the window's load step: the board's window takes the size of the
    // primary screen, in twips. Without `openFrame` every change is shown
    // once the handler that made it has returned, or at the end of a frame.
    explicit DisplayWindow(Board &board, OpenFrame openFrame = {}, QWidget *parent = nullptr);
    ~DisplayWindow() override;

    // Covers `screen` from now on: the board's window takes its size (the
    // composer reads it there), and a shown window moves over to it.
    void cover(QScreen *screen);
    // A window manager may not make a window full-screen on a screen that
    // lies inside another (the output's own monitor beside RandR
    // monitors): it picks the other. Without the manager the window covers
    // its screen as a plain window of the screen's exact geometry.
    void setCoverWithoutManager(bool without);
    bool coversWithoutManager() const { return m_withoutManager; }

    // What an element covers on the window as it is shown, in device pixels:
    // the whole of a panel or opaque label, the ink of a transparent cell's
    // text, clipped by its cell and panel. Empty when it paints nothing.
    QRect paintedRect(ElementId id) const;
    // Where an element stands on the window, in device pixels, before any
    // clipping.
    QRect elementRect(ElementId id) const;

    // Shows the board's pending changes now, a frame's half included,
    // instead of at the frame's end or the next turn of the event loop.
    void flushChanges();

    // Follows a show of the board's window at once and brings the window to
    // the front with the keyboard focus, also when it was shown already.
    void present();

    // Shows `cover`'s picture instead of the board while it covers it
    // (null: the board always). The window does not own it.
    void setCover(DisplayCover *cover);
    // Bytes of the pictures the X server keeps for the window (the board's
    // texts, the cover's slides); 0 where Qt paints it.
    qsizetype serverBytes() const;

    // On X11 the window is painted with the X server's own requests, not
    // through Qt's paint engine.
    QPaintEngine *paintEngine() const override { return nullptr; }

Q_SIGNALS:
    // The window went away because the board's window was hidden (q, c, Esc).
    void hidden();
    // A key the window does not use itself was typed on it.
    void keyTyped(Qt::KeyboardModifiers modifiers, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void boardChanged();
    void holdForFrame();
    void settle();
    void lineQuiet();
    void takePending();
    void showTaken();
    void followVisibility();
    void holdWindowManagerState();
    // Full-screen by the window manager, or at the screen's geometry without it.
    void takeScreen();
    BoardPainter::Painting painting(ElementId id) const;
    BoardPainter::Canvas canvas() const;
    X11Surface *surface();
    void setSurface(std::unique_ptr<X11Surface> surface);
    bool paintOnServer(const QRegion &region, const BoardPainter::Paintings &all);
    bool covered() const;
    void coverChanged();

    Board &m_board;
    OpenFrame m_openFrame;
    Board::ViewerId m_viewer = 0;
    // The board as the window shows it: as it stood at the last end of a
    // frame, or after the last change outside one. What the board has
    // changed since is pending; what was taken and not yet painted, taken.
    Board m_shown;
    Board::ChangeSet m_pending;
    Board::ChangeSet m_taken;
    quint64 m_frames = 0;
    bool m_settleQueued = false;
    QTimer m_quiet;
    QRect m_screenGeometry;
    bool m_withoutManager = false;
    // What each element covered when it was last asked to be painted, on
    // which canvas; unknown while the window is hidden.
    BoardPainter::Paintings m_painted;
    BoardPainter::Canvas m_paintedCanvas;
    bool m_paintedKnown = false;
    // The window manager answers a move or a restore in its own time, and
    // may drop full screen while it does: looked at a few times after.
    QTimer m_managerCheck;
    int m_managerChecksLeft = 0;
    // On X11, while its window takes it; null before the first paint there.
    std::unique_ptr<X11Surface> m_surface;
    TextImageCache m_texts;
    BoardPainter m_painter{m_shown, m_texts};
    QPointer<DisplayCover> m_cover;
};

} // namespace oxel
