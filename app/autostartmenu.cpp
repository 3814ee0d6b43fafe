/*
 * Ties a checkable menu entry to a file on disk. A click writes or removes the file, then the
 * check is read back from it, so the file and not the click decides what shows. A failure is
 * reported once the click's handler has returned.
 */
#include "autostartmenu.h"

#include "platform/seams/messagebox.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace oxel {

const QString AutostartMenu::EntryText = QStringLiteral("Beim Anmelden starten");

AutostartMenu::AutostartMenu(QMenu &menu, AutostartEntry entry, MessageBox &messages)
    : m_entry(std::move(entry))
    , m_messages(messages)
{
    menu.addSeparator();
    m_action = menu.addAction(EntryText);
    m_action->setObjectName(QStringLiteral("autostart"));
    m_action->setCheckable(true);
    m_action->setToolTip(QDir::toNativeSeparators(m_entry.filePath()));
    m_action->setStatusTip(m_action->toolTip());
    // setChecked() doesn't emit triggered(), so refresh() can't start toggle() again.
    connect(m_action, &QAction::triggered, this, &AutostartMenu::toggle);
    connect(&menu, &QMenu::aboutToShow, this, &AutostartMenu::refresh);
    refresh();
}

void AutostartMenu::refresh()
{
    m_action->setChecked(m_entry.exists());
}

void AutostartMenu::toggle(bool wanted)
{
    QString error;
    const bool done = wanted ? m_entry.write(&error) : m_entry.remove(&error);
    // Qt has flipped the check before this runs; after a failed write or removal it is set back
    // here to what the file says.
    refresh();
    if (done)
        return;
    const QString message =
        (wanted ? QStringLiteral("Der Start beim Anmelden lässt sich nicht einrichten: ")
                : QStringLiteral("Der Start beim Anmelden lässt sich nicht abschalten: ")) +
        error;
    // Never a modal box from inside the handler that failed.
    QMetaObject::invokeMethod(
        this, [this, message] { m_messages.showMessage(message, MessageBox::Icon::Warning); },
        Qt::QueuedConnection);
}

} // namespace oxel
