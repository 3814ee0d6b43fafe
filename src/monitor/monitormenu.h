#pragma once

// The entry of the setup window's "Anzeige" menu that opens the monitor
// window, and the window it opens (created hidden with the entry).

#include "monitor/monitorwindow.h"

#include <QObject>

class QAction;
class QMenu;

namespace oxel {

class MonitorMenu : public QObject
{
    Q_OBJECT

public:
    static const QString EntryText;

    // `owner` is the setup window: the monitor stays in front of it.
    MonitorMenu(QMenu &menu, Board &board, QWidget &owner);

    QAction *action() const { return m_action; }
    MonitorWindow &window() { return m_window; }

    // Shows the monitor window, or brings it to the front when it is open.
    void open();

private:
    MonitorWindow m_window;
    QAction *m_action = nullptr;
};

} // namespace oxel
