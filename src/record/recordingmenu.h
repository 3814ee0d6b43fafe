#pragma once

// The setup window's menu "Aufzeichnung": starts and stops recording the
// line into the configuration folder's "Aufzeichnungen", and opens that
// folder in the desktop's file manager. The entries follow the recorder; a recording that cannot start or
// ends on its own is told in a message box, shown after the handler that found the failure.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace oxel {

class LineRecorder;
class MessageBox;

class RecordingMenu : public QObject
{
    Q_OBJECT

public:
    // The folder the recordings go to, asked at every start.
    using FolderSource = std::function<QString()>;

    RecordingMenu(QMenu &menu, LineRecorder &recorder, FolderSource folder, MessageBox &messages);

    QAction *startAction() const { return m_start; }
    QAction *stopAction() const { return m_stop; }
    QAction *openFolderAction() const { return m_openFolder; }

private:
    void start();
    void openFolder();
    void follow(bool recording);
    void tell(const QString &message);

    LineRecorder &m_recorder;
    FolderSource m_folder;
    MessageBox &m_messages;
    QAction *m_start = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_openFolder = nullptr;
};

} // namespace oxel
