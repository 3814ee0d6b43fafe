#pragma once

// The menu "Zeigen": what the audience sees ("Tafel", "Pause", "Text",
// "Uhr", "Schwarz", one checked), the message's text field, the slides'
// folder, the seconds per slide and the minutes of silence after which the
// slides show by themselves. Its widgets show the Intermission and forward
// the operator's choices to it.

#include "intermission/intermission.h"

#include <QObject>

#include <map>

class QAction;
class QActionGroup;
class QDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

namespace oxel {

class IntermissionMenu : public QObject
{
    Q_OBJECT

public:
    // The source of the operator's switches in the log.
    static const QString Source;

    IntermissionMenu(QMenu &menu, Intermission &intermission, QWidget &owner);

    QAction *action(Shown shown) const { return m_actions.at(shown); }
    QAction *messageAction() const { return m_message; }
    QAction *folderAction() const { return m_folderAction; }
    QSpinBox *secondsPerSlide() const { return m_seconds; }
    QSpinBox *afterMinutes() const { return m_after; }
    // The message's window (created at its first opening).
    QDialog *messageDialog() const { return m_dialog; }
    QPlainTextEdit *messageField() const { return m_field; }
    // "Anzeigen" in the message's window: the message typed, shown.
    void showTypedMessage();

    // Shows the choices as they are now.
    void refresh();

private:
    void openMessageDialog();
    void chooseFolder();

    QMenu &m_menu;
    Intermission &m_intermission;
    QWidget &m_owner;
    QActionGroup *m_group = nullptr;
    std::map<Shown, QAction *> m_actions;
    QAction *m_message = nullptr;
    QAction *m_folderAction = nullptr;
    QSpinBox *m_seconds = nullptr;
    QSpinBox *m_after = nullptr;
    QDialog *m_dialog = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace oxel
