#pragma once

// The entries of the menu "Anzeige": one per screen, checked where the
// display goes, and "Anzeige ausblenden", which hides the display as Esc
// does, from the setup window too.

#include "platform/screeninfo.h"

#include <QList>
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace oxel {

class Board;
class DisplayPlacement;
class ScreenWatcher;

class DisplayMenu : public QObject
{
    Q_OBJECT

public:
    DisplayMenu(QMenu &menu, DisplayPlacement &placement, ScreenWatcher &screens, Board &board,
                QWidget &display);

    // Shows the screens as they are now.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu &m_menu;
    DisplayPlacement &m_placement;
    ScreenWatcher &m_screens;
    Board &m_board;
    QWidget &m_display;
    QActionGroup *m_screenGroup = nullptr;
    QAction *m_screensEnd = nullptr;
    QAction *m_hide = nullptr;
    QList<ScreenInfo> m_listed;
};

} // namespace oxel
