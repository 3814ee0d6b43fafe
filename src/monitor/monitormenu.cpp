/*
 * Adds one entry to the given menu and, whenever that entry is triggered, shows the one monitor
 * window held as a member.
 */
#include "monitor/monitormenu.h"

#include <QAction>
#include <QMenu>

namespace oxel {

const QString MonitorMenu::EntryText = QStringLiteral("Monitorfenster…");

MonitorMenu::MonitorMenu(QMenu &menu, Board &board, QWidget &owner)
    : m_window(board, &owner)
{
    // Apart from the entries about where the display goes.
    if (!menu.isEmpty())
        menu.addSeparator();
    m_action = menu.addAction(EntryText);
    m_action->setObjectName(QStringLiteral("monitorWindowAction"));
    connect(m_action, &QAction::triggered, this, &MonitorMenu::open);
}

void MonitorMenu::open()
{
    m_window.show();
    // Showing a window that is already visible does not lift it above others.
    m_window.raise();
    m_window.activateWindow();
}

} // namespace oxel
