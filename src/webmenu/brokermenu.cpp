/*
 * Ties two menu entries to the broker output. A click goes to the output, and its changed signal
 * leads back to showState, which redraws both entries from the output's own state.
 */
#include "webmenu/brokermenu.h"

#include "mqtt/brokerurl.h"
#include "mqtt/mqttoutput.h"

#include <QAction>
#include <QMenu>

namespace oxel {

BrokerMenu::BrokerMenu(QMenu &menu, MqttOutput &output, QObject *parent)
    : QObject(parent)
    , m_output(output)
{
    menu.addSection(QStringLiteral("Über einen Broker (MQTT)"));
    m_enabled = menu.addAction(QStringLiteral("An den Broker senden"));
    m_enabled->setCheckable(true);
    // triggered comes from the operator's click and not from setChecked, so showState can set the
    // mark without switching the output again.
    connect(m_enabled, &QAction::triggered, this, [this](bool on) { m_output.setEnabled(on); });
    m_status = menu.addAction(QString());
    m_status->setEnabled(false);
    connect(&m_output, &MqttOutput::changed, this, &BrokerMenu::showState);
    showState();
}

void BrokerMenu::showState()
{
    m_enabled->setChecked(m_output.isEnabled());
    m_enabled->setToolTip(QStringLiteral("%1, Thema %2")
                              .arg(withoutUserInfo(m_output.settings().url), m_output.settings().topic));
    m_status->setText(QStringLiteral("Broker: ") + m_output.statusText());
}

} // namespace oxel
