#pragma once

// The entries of the menu "Anzeige": one per screen, checked where the
// display goes; "Anzeige ausblenden", which hides the display as Esc does,
// from the setup window too; and "Bildschirm wach halten".

#include "platform/seams/screeninfo.h"

#include <QList>
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace oxel {

class Board;
class DisplayPlacement;
class KeepAwake;
class ScreenWatcher;

class DisplayMenu : public QObject
{
    Q_OBJECT

public:
    DisplayMenu(QMenu &menu, DisplayPlacement &placement, ScreenWatcher &screens, Board &board,
                QWidget &display, KeepAwake &keepAwake);

    // Shows the screens and the settings as they are now.
    void refresh();

Q_SIGNALS:
    // The operator turned keeping the screen awake on or off.
    void keepAwakeToggled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu &m_menu;
    DisplayPlacement &m_placement;
    ScreenWatcher &m_screens;
    Board &m_board;
    QWidget &m_display;
    KeepAwake &m_keepAwake;
    QActionGroup *m_screenGroup = nullptr;
    QAction *m_screensEnd = nullptr;
    QAction *m_hide = nullptr;
    QAction *m_awake = nullptr;
    QList<ScreenInfo> m_listed;
};

} // namespace oxel
