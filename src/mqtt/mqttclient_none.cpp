// The broker output where no MQTT client library was found at build time
// (Windows builds without libmosquitto): the menu says so, nothing connects.

#include "mqtt/mqttclient.h"

namespace oxel {

struct MqttClient::Shared
{
    MqttConnection connection;
    std::shared_ptr<FeedConsumer> feed = std::make_shared<FeedConsumer>([] {});
};

MqttClient::MqttClient(MqttConnection connection, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>(Shared{std::move(connection)}))
{
    qRegisterMetaType<MqttStatus>();
}

MqttClient::~MqttClient() = default;

bool MqttClient::available()
{
    return false;
}

void MqttClient::start()
{
    m_status.state = MqttStatus::State::Failed;
    m_status.failure = MqttStatus::Failure::Other;
    m_status.broker = m_shared->connection.broker.hostPort();
    m_status.detail = QStringLiteral("diese Programmversion enthält keinen MQTT-Client");
    Q_EMIT statusChanged(m_status);
}

std::shared_ptr<FeedConsumer> MqttClient::consumer() const
{
    return m_shared->feed;
}

MqttClient::Counters MqttClient::counters() const
{
    return {};
}

void MqttClient::stop() {}

void MqttClient::setStatus(const MqttStatus &status)
{
    m_status = status;
}

} // namespace oxel
