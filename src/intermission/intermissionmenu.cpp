/*
 * Fills the given menu and links it with the Intermission in both directions. A click or a changed
 * number calls one of its setters, and its two signals come back to refresh, which sets the
 * widgets to the values it holds. The widgets therefore keep no state of their own, and switches
 * made elsewhere show up here too. The message window is built at its first opening and then
 * reused, while the folder chooser is made anew each time.
 */
#include "intermission/intermissionmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace oxel {

const QString IntermissionMenu::Source = QStringLiteral("Menü");

namespace {

// A number box inside the menu, with its caption before it.
QSpinBox *addNumberEntry(QMenu &menu, const QString &caption, int low, int high, const QString &name)
{
    auto *row = new QWidget(&menu);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 2, 8, 2);
    layout->addWidget(new QLabel(caption, row), 1);
    auto *box = new QSpinBox(row);
    // Must come before the caller connects valueChanged: a new box stands at 0, so a range from 1
    // moves it to 1, and that would be forwarded as if the operator had chosen it.
    box->setRange(low, high);
    box->setObjectName(name);
    layout->addWidget(box);
    // The action takes ownership of the row, and the menu owns the action, so nothing here needs
    // deleting.
    auto *entry = new QWidgetAction(&menu);
    entry->setDefaultWidget(row);
    menu.addAction(entry);
    return box;
}

} // namespace

IntermissionMenu::IntermissionMenu(QMenu &menu, Intermission &intermission, QWidget &owner)
    : m_menu(menu)
    , m_intermission(intermission)
    , m_owner(owner)
{
    m_group = new QActionGroup(this);
    // Checking one action unchecks the one before, so refresh only has to check the current one.
    m_group->setExclusive(true);
    for (const Shown shown : AllShown) {
        QAction *action = m_menu.addAction(shownLabel(shown));
        action->setObjectName(QStringLiteral("Show_") + shownName(shown));
        action->setCheckable(true);
        m_group->addAction(action);
        m_actions[shown] = action;
        // Connected to triggered, not toggled: setChecked in refresh emits only toggled, so
        // showing the state does not call show again.
        connect(action, &QAction::triggered, this, [this, shown] { m_intermission.show(shown, Source); });
    }
    m_menu.addSeparator();
    m_message = m_menu.addAction(QStringLiteral("Text eingeben…"));
    m_message->setObjectName(QStringLiteral("ShowMessage"));
    connect(m_message, &QAction::triggered, this, &IntermissionMenu::openMessageDialog);
    m_folderAction = m_menu.addAction(QStringLiteral("Ordner der Pausenbilder…"));
    m_folderAction->setObjectName(QStringLiteral("PauseFolder"));
    connect(m_folderAction, &QAction::triggered, this, &IntermissionMenu::chooseFolder);
    m_seconds = addNumberEntry(m_menu, QStringLiteral("Sekunden je Bild"), 1,
                               Intermission::MaxSecondsPerSlide, QStringLiteral("SecondsPerSlide"));
    // The box also reports while a number is being typed: entering 120 forwards 1, then 12, then
    // 120.
    connect(m_seconds, &QSpinBox::valueChanged, this,
            [this](int s) { m_intermission.setSecondsPerSlide(s); });
    m_after = addNumberEntry(m_menu, QStringLiteral("Pause nach Stille (Minuten, 0 = aus)"), 0,
                             Intermission::MaxAfterMinutes, QStringLiteral("AfterMinutes"));
    connect(m_after, &QSpinBox::valueChanged, this, [this](int m) { m_intermission.setAfterMinutes(m); });

    connect(&m_intermission, &Intermission::changed, this, &IntermissionMenu::refresh);
    connect(&m_intermission, &Intermission::slidesChanged, this, &IntermissionMenu::refresh);
    refresh();
}

void IntermissionMenu::refresh()
{
    m_actions.at(m_intermission.shown())->setChecked(true);
    // Without the blockers setValue would send the value back to the setters. setAfterMinutes does
    // not compare it with the old one and would hand m_silence the limit again with a new time.
    const QSignalBlocker secondsQuiet(m_seconds);
    const QSignalBlocker afterQuiet(m_after);
    m_seconds->setValue(m_intermission.secondsPerSlide());
    m_after->setValue(m_intermission.afterMinutes());
    m_folderAction->setToolTip(m_intermission.folder().isEmpty() ? QStringLiteral("Kein Ordner gewählt")
                                                                 : m_intermission.folder());
    // A QMenu hides the tooltips of its actions by default, and the folder is shown only there.
    m_menu.setToolTipsVisible(true);
}

void IntermissionMenu::openMessageDialog()
{
    if (!m_dialog) {
        m_dialog = new QDialog(&m_owner);
        m_dialog->setObjectName(QStringLiteral("MessageDialog"));
        m_dialog->setWindowTitle(QStringLiteral("Text für die Anzeige"));
        auto *layout = new QVBoxLayout(m_dialog);
        layout->addWidget(new QLabel(QStringLiteral("Bis zu %1 Zeilen, zusammen höchstens %2 Zeichen:")
                                         .arg(MaxMessageLines)
                                         .arg(MaxMessageLength),
                                     m_dialog));
        m_field = new QPlainTextEdit(m_dialog);
        m_field->setObjectName(QStringLiteral("MessageField"));
        m_field->setTabChangesFocus(true);
        layout->addWidget(m_field);
        m_problem = new QLabel(m_dialog);
        m_problem->setObjectName(QStringLiteral("MessageProblem"));
        layout->addWidget(m_problem);
        // Close has the reject role and only hides the window, so m_dialog and m_field stay valid
        // for the next opening. The "Anzeigen" button does not close it either.
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_dialog);
        QPushButton *show = buttons->addButton(QStringLiteral("Anzeigen"), QDialogButtonBox::AcceptRole);
        show->setObjectName(QStringLiteral("ShowMessageButton"));
        show->setDefault(true);
        layout->addWidget(buttons);
        connect(show, &QPushButton::clicked, this, &IntermissionMenu::showTypedMessage);
        connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::hide);
        connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
            const QString problem = messageProblem(m_field->toPlainText());
            m_problem->setText(problem);
        });
    }
    // Replaces whatever was left typed with the message now held. If that alters the field,
    // textChanged also brings m_problem up to date, which is why the connection is made first.
    m_field->setPlainText(m_intermission.message());
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    m_field->setFocus();
}

void IntermissionMenu::showTypedMessage()
{
    // Needs openMessageDialog to have run once, since m_field and m_problem are null until then.
    const QString typed = m_field->toPlainText();
    const QString problem = messageProblem(typed);
    m_problem->setText(problem);
    if (!problem.isEmpty())
        return;
    // The message goes first: the other way round, the switch to the text would be signalled while
    // the old message was still held.
    m_intermission.setMessage(normalisedMessage(typed), Source);
    m_intermission.show(Shown::Text, Source);
}

void IntermissionMenu::chooseFolder()
{
    // Not modal on the event loop: the display goes on while it is open.
    auto *chooser =
        new QFileDialog(&m_owner, QStringLiteral("Ordner der Pausenbilder"), m_intermission.folder());
    chooser->setObjectName(QStringLiteral("PauseFolderChooser"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted only when a folder is accepted; cancelling leaves the present one. Either way the
    // chooser deletes itself on closing, so no pointer to it is kept.
    connect(chooser, &QFileDialog::fileSelected, this,
            [this](const QString &folder) { m_intermission.setFolder(folder); });
    chooser->open();
}

} // namespace oxel
