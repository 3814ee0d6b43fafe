#include "record/recordingmenu.h"

#include "platform/messagebox.h"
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
    connect(m_start, &QAction::triggered, this, &RecordingMenu::start);
    connect(m_stop, &QAction::triggered, this, [this] { m_recorder.stop(); });
    connect(&m_recorder, &LineRecorder::recordingChanged, this, &RecordingMenu::follow);
    connect(&m_recorder, &LineRecorder::failed, this, &RecordingMenu::tell);
    follow(m_recorder.recording());
}

void RecordingMenu::start()
{
    if (!m_recorder.start(m_folder()))
        tell(m_recorder.lastError());
}

void RecordingMenu::follow(bool recording)
{
    m_start->setEnabled(!recording);
    m_stop->setEnabled(recording);
    m_stop->setToolTip(recording ? QDir::toNativeSeparators(m_recorder.filePath()) : QString());
    m_stop->setStatusTip(m_stop->toolTip());
}

void RecordingMenu::tell(const QString &message)
{
    // Never a modal box from inside the handler that failed.
    QMetaObject::invokeMethod(
        this, [this, message] { m_messages.showMessage(message, MessageBox::Icon::Warning); },
        Qt::QueuedConnection);
}

} // namespace oxel
