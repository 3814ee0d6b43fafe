/*
 * Puts the browser output's controls into a menu and keeps them in step with it. A choice goes to
 * the output first, then tellFailure reports if it left the output failed; the output's changed
 * signal leads to showState, which redraws the entries and an open address dialog. The dialogs are
 * made on demand and delete themselves when closed, so their pointers must read null afterwards:
 * the null tests here decide between reusing and creating.
 */
#include "webmenu/networkmenu.h"

#include "web/weboutput.h"
#include "webmenu/addressesdialog.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace oxel {

NetworkMenu::NetworkMenu(QMenu &menu, WebOutput &output, QWidget &window, QObject *parent)
    : QObject(parent)
    , m_output(output)
    , m_window(window)
{
    m_status = menu.addAction(QString());
    m_status->setEnabled(false);
    menu.addSeparator();

    m_enabled = menu.addAction(QStringLiteral("Anzeige im Browser"));
    m_enabled->setCheckable(true);
    // tellFailure is called here as well because showState speaks only when the state turns to
    // failed; a retry that fails again would otherwise pass in silence.
    connect(m_enabled, &QAction::triggered, this, [this](bool on) {
        m_output.setEnabled(on);
        tellFailure();
    });

    m_port = menu.addAction(QString());
    connect(m_port, &QAction::triggered, this, &NetworkMenu::askPort);

    menu.addSection(QStringLiteral("Wer darf zusehen?"));
    // The group is exclusive, so checking one choice unchecks the other and showState needs to set
    // only one.
    m_scope = new QActionGroup(this);
    m_local = menu.addAction(QStringLiteral("nur dieser Rechner"));
    m_network = menu.addAction(QStringLiteral("alle im Netzwerk"));
    for (QAction *choice : {m_local, m_network}) {
        choice->setCheckable(true);
        m_scope->addAction(choice);
    }
    connect(m_local, &QAction::triggered, this, [this] {
        m_output.setScope(WebOutput::Scope::Local);
        tellFailure();
    });
    connect(m_network, &QAction::triggered, this, [this] {
        m_output.setScope(WebOutput::Scope::Network);
        tellFailure();
    });
    menu.addSeparator();

    m_addresses = menu.addAction(QStringLiteral("Adressen …"));
    connect(m_addresses, &QAction::triggered, this, &NetworkMenu::showAddresses);

    connect(&m_output, &WebOutput::changed, this, &NetworkMenu::showState);
    showState();
}

NetworkMenu::~NetworkMenu()
{
    // The window is the dialogs' parent, not this object; without these deletes they could stay
    // open with nobody left to refresh them.
    delete m_portDialog;
    delete m_addressesDialog;
    delete m_failure;
}

QInputDialog *NetworkMenu::portDialog() const
{
    return m_portDialog;
}

AddressesDialog *NetworkMenu::addressesDialog() const
{
    return m_addressesDialog;
}

QMessageBox *NetworkMenu::failureMessage() const
{
    return m_failure;
}

QString NetworkMenu::failure() const
{
    // Empty unless the output has failed, which lets the address dialog fall back to its text for
    // an output that is switched off.
    return m_output.state() == WebOutput::State::Failed ? m_output.errorText() : QString();
}

void NetworkMenu::showState()
{
    // A start that fails without the operator's doing (the stored setup at
    // start-up, a port taken meanwhile) is told too, once.
    const bool failed = m_output.state() == WebOutput::State::Failed;
    // Only the step into the failed state is told, so further changed signals during the same
    // failure open no new message.
    if (failed && !m_failed)
        tellFailure();
    m_failed = failed;

    m_status->setText(m_output.statusText());
    m_enabled->setChecked(m_output.isEnabled());
    // The two ports can differ: with port 0 set, any free one is taken, and the menu shows the one
    // in use while the output runs.
    const quint16 port =
        m_output.state() == WebOutput::State::Running ? m_output.listeningPort() : m_output.port();
    m_port->setText(QStringLiteral("Port %1 …").arg(port));
    (m_output.scope() == WebOutput::Scope::Network ? m_network : m_local)->setChecked(true);
    if (m_addressesDialog)
        m_addressesDialog->setAddresses(m_output.urls(), failure());
}

void NetworkMenu::askPort()
{
    if (!m_portDialog) {
        m_portDialog = new QInputDialog(&m_window);
        m_portDialog->setAttribute(Qt::WA_DeleteOnClose);
        m_portDialog->setWindowTitle(QStringLiteral("Port"));
        m_portDialog->setLabelText(QStringLiteral("Port der Anzeige im Browser (1 bis 65535):"));
        m_portDialog->setInputMode(QInputDialog::IntInput);
        m_portDialog->setIntRange(1, 65535);
        m_portDialog->setOkButtonText(QStringLiteral("OK"));
        m_portDialog->setCancelButtonText(QStringLiteral("Abbrechen"));
        // Emitted only when the dialog is accepted, so cancelling leaves the output alone. The
        // range set above makes the cast to quint16 lossless.
        connect(m_portDialog, &QInputDialog::intValueSelected, this, [this](int port) {
            m_output.setPort(quint16(port));
            tellFailure();
        });
    }
    // Port 0 lies outside the dialog's range and would be shown as 1, so the default is offered
    // instead.
    m_portDialog->setIntValue(m_output.port() == 0 ? WebOutput::DefaultPort : m_output.port());
    // open returns at once; the answer arrives through the connection above.
    m_portDialog->open();
}

void NetworkMenu::showAddresses()
{
    if (!m_addressesDialog) {
        m_addressesDialog = new AddressesDialog(&m_window);
        m_addressesDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Filled before it is shown, and again on each call. A dialog already open is reused and
    // brought to the front.
    m_addressesDialog->setAddresses(m_output.urls(), failure());
    m_addressesDialog->show();
    m_addressesDialog->raise();
    m_addressesDialog->activateWindow();
}

void NetworkMenu::tellFailure()
{
    if (m_output.state() != WebOutput::State::Failed)
        return;
    // One failure may be reported by both showState and the handler of the choice; sharing the box
    // leaves a single message with the latest text.
    if (!m_failure) {
        m_failure = new QMessageBox(QMessageBox::Warning, QStringLiteral("Netzwerk"), QString(),
                                    QMessageBox::Ok, &m_window);
        m_failure->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_failure->setText(m_output.errorText());
    m_failure->open();
}

} // namespace oxel
