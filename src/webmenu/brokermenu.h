#pragma once

// The broker output's part of the setup window's menu "Netzwerk": one entry
// that switches it on and off, and a line that says where it stands
// ("Broker: Verbunden mit broker:1883", or why it failed). Address, topic
// and credentials come from the settings store's section "Mqtt".

#include <QObject>

class QAction;
class QMenu;

namespace oxel {

class MqttOutput;

class BrokerMenu : public QObject
{
    Q_OBJECT

public:
    BrokerMenu(QMenu &menu, MqttOutput &output, QObject *parent = nullptr);

    QAction *enabledAction() const { return m_enabled; }
    QAction *statusAction() const { return m_status; }

private:
    void showState();

    MqttOutput &m_output;
    QAction *m_enabled = nullptr;
    QAction *m_status = nullptr;
};

} // namespace oxel
