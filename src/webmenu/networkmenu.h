#pragma once

// The setup window's menu "Netzwerk": the board for browsers on or off, its
// port, who may connect, and the addresses to open. The entries only show
// the web output's state and forward the operator's choices to it; a choice
// that fails says why in a message that does not block the window.

#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class QInputDialog;
class QMenu;
class QMessageBox;
class QWidget;

namespace oxel {

class AddressesDialog;
class WebOutput;

class NetworkMenu : public QObject
{
    Q_OBJECT

public:
    // Fills `menu`; dialogs and messages open over `window`.
    NetworkMenu(QMenu &menu, WebOutput &output, QWidget &window, QObject *parent = nullptr);
    ~NetworkMenu() override;

    QAction *statusAction() const { return m_status; }
    QAction *enabledAction() const { return m_enabled; }
    QAction *portAction() const { return m_port; }
    QAction *localAction() const { return m_local; }
    QAction *networkAction() const { return m_network; }
    QAction *addressesAction() const { return m_addresses; }

    // Open only while shown; null otherwise.
    QInputDialog *portDialog() const;
    AddressesDialog *addressesDialog() const;
    QMessageBox *failureMessage() const;

private:
    QString failure() const;
    void showState();
    void askPort();
    void showAddresses();
    // After the operator's choice: a failure is told at once, not only in
    // the menu's first line.
    void tellFailure();

    WebOutput &m_output;
    QWidget &m_window;
    QAction *m_status = nullptr;
    QAction *m_enabled = nullptr;
    QAction *m_port = nullptr;
    QActionGroup *m_scope = nullptr;
    QAction *m_local = nullptr;
    QAction *m_network = nullptr;
    QAction *m_addresses = nullptr;
    QPointer<QInputDialog> m_portDialog;
    QPointer<AddressesDialog> m_addressesDialog;
    QPointer<QMessageBox> m_failure;
    bool m_failed = false;
};

} // namespace oxel
