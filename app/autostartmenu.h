#pragma once

// "Beim Anmelden starten" (checkable, in the menu "Anzeige"): writes or
// removes this profile's autostart entry, which starts the display at every
// login with --unattended --fullscreen. The check shows whether the entry's
// file exists, looked at each time the menu opens, so an entry removed by
// hand or by the desktop's own settings shows as it is.

#include "platform/core/autostartentry.h"

#include <QObject>

class QAction;
class QMenu;

namespace oxel {

class MessageBox;

class AutostartMenu : public QObject
{
    Q_OBJECT

public:
    AutostartMenu(QMenu &menu, AutostartEntry entry, MessageBox &messages);

    static const QString EntryText;
    QAction *action() const { return m_action; }
    const AutostartEntry &entry() const { return m_entry; }

    // The check from the file as it is now.
    void refresh();

private:
    void toggle(bool wanted);

    AutostartEntry m_entry;
    MessageBox &m_messages;
    QAction *m_action = nullptr;
};

} // namespace oxel
