#pragma once

// Keeps the display window on the screen the operator chose, and composed
// for it: follows the choice, moves to the primary screen when the chosen
// one goes away and back when it returns, and composes the shown display
// again whenever its screen or that screen's size changes. While hidden the
// display is kept composed for the chosen layout, captions and screen, so
// every other viewer of the board sees what "Fullscreen" would show.

#include "screens/screenchoice.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QScreen;

namespace oxel {

class DisplayWindow;
class ScreenWatcher;
struct Session;

class DisplayPlacement : public QObject
{
    Q_OBJECT

public:
    DisplayPlacement(ScreenChoice &choice, ScreenWatcher &screens, DisplayWindow &displayWindow,
                     Session &session);

    // The index in the watcher's screens() where the display is now.
    int current() const;
    // The operator's choice from the menu.
    void choose(int index);
    // Puts the display where the choice says, if it is not there already.
    void place();

    // Where screens overlap (mirroring, the output's own monitor beside
    // RandR monitors) a window manager may make the display full-screen on
    // another screen than the one it was put on: the shown display is
    // looked at (where the X server has it) this long after each
    // placement, show and move, and placed again, at most this many times;
    // then it covers its screen without the manager's full screen, tried
    // as often again.
    static constexpr int CheckDelayMs = 300;
    static constexpr int PlacementTries = 3;

Q_SIGNALS:
    void chosen();
    // The display went to another screen, or its screen changed size.
    void moved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkLater(bool freshTries);
    void checkWhereItIs();
    void composeHiddenLater();
    void composeHidden();

    ScreenChoice &m_choice;
    ScreenWatcher &m_screens;
    DisplayWindow &m_displayWindow;
    Session &m_session;
    QPointer<QScreen> m_screen;
    QRect m_geometry;
    bool m_compositionPending = false;
    QTimer m_check;
    int m_triesLeft = PlacementTries;
};

} // namespace oxel
