/*
 * Connects three menu entries to a recorder. The start and stop entries only call the recorder;
 * they are enabled or disabled when its recordingChanged signal reaches follow(), so they show the
 * recorder's state and not the last click. Messages about a failed start, a failed recording or a
 * folder that does not open all go through tell(), which shows them later from the event loop.
 */
#include "record/recordingmenu.h"

#include "platform/gui/folderview.h"
#include "platform/seams/messagebox.h"
#include "record/linerecorder.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace oxel {

RecordingMenu::RecordingMenu(QMenu &menu, LineRecorder &recorder, FolderSource folder, MessageBox &messages)
    : m_recorder(recorder)
    , m_folder(std::move(folder))
    , m_messages(messages)
{
    m_start = menu.addAction(QStringLiteral("Aufzeichnung starten"));
    m_start->setObjectName(QStringLiteral("recordingStart"));
    m_stop = menu.addAction(QStringLiteral("Aufzeichnung beenden"));
    m_stop->setObjectName(QStringLiteral("recordingStop"));
    menu.addSeparator();
    m_openFolder = menu.addAction(QStringLiteral("Ordner der Aufzeichnungen öffnen"));
    m_openFolder->setObjectName(QStringLiteral("recordingFolder"));
    // The stop entry's tool tip names the file being written.
    menu.setToolTipsVisible(true);
    connect(m_start, &QAction::triggered, this, &RecordingMenu::start);
    connect(m_stop, &QAction::triggered, this, [this] { m_recorder.stop(); });
    connect(m_openFolder, &QAction::triggered, this, &RecordingMenu::openFolder);
    connect(&m_recorder, &LineRecorder::recordingChanged, this, &RecordingMenu::follow);
    connect(&m_recorder, &LineRecorder::failed, this, &RecordingMenu::tell);
    // The signal tells only of changes, so the present state is read once here; otherwise both
    // entries would begin enabled.
    follow(m_recorder.recording());
}

void RecordingMenu::start()
{
    if (!m_recorder.start(m_folder()))
        tell(m_recorder.lastError());
}

void RecordingMenu::openFolder()
{
    // Before the first recording the folder is not there yet.
    const QString folder = m_folder();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder))
        tell(QStringLiteral("Der Ordner „%1“ lässt sich nicht öffnen.").arg(shown));
    // Without a file manager the operator still learns where the files are.
    else if (!showFolder(folder))
        tell(QStringLiteral("Der Ordner „%1“ lässt sich nicht öffnen: auf diesem PC ist kein Programm "
                            "eingerichtet, das Ordner zeigt. Die Aufzeichnungen liegen dort.")
                 .arg(shown));
}

void RecordingMenu::follow(bool recording)
{
    m_start->setEnabled(!recording);
    m_stop->setEnabled(recording);
    // filePath() still names the last file after a recording ends, so the tip is emptied then.
    m_stop->setToolTip(recording ? QDir::toNativeSeparators(m_recorder.filePath()) : QString());
    m_stop->setStatusTip(m_stop->toolTip());
}

// The queued call holds its own copy of the message, as the caller's string may be gone when it
// runs. Qt drops the call if this object is destroyed first.
void RecordingMenu::tell(const QString &message)
{
    // Never a modal box from inside the handler that failed.
    QMetaObject::invokeMethod(
        this, [this, message] { m_messages.showMessage(message, MessageBox::Icon::Warning); },
        Qt::QueuedConnection);
}

} // namespace oxel
