#pragma once

// "Netzwerk" > "Fernsteuerung erlauben": switching what the audience sees
// from a phone, a control desk or a results system (the control API).
// Turning it on makes a new key and shows it once, with the control page's
// address and its QR code (the key in the address's fragment); turning it
// off and on again is the way to a new key.

#include <QObject>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace oxel {

class ControlChannel;
class WebOutput;

class ControlMenu : public QObject
{
    Q_OBJECT

public:
    ControlMenu(QMenu &menu, ControlChannel &control, WebOutput &web, QWidget &window);

    QAction *action() const { return m_action; }
    // The window that shows the new key (null until it was first shown).
    QDialog *keyDialog() const { return m_dialog; }

    // The control page's addresses with `token` in their fragment.
    static QStringList controlUrls(const QStringList &boardUrls, const QByteArray &token);

Q_SIGNALS:
    void toggled();

private:
    void showKey();

    ControlChannel &m_control;
    WebOutput &m_web;
    QWidget &m_window;
    QAction *m_action = nullptr;
    QDialog *m_dialog = nullptr;
};

} // namespace oxel
