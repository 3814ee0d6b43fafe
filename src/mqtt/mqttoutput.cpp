/*
 * Turns the operator's settings into a running broker connection, or into a status that says why
 * there is none. Changes of the settings end in apply(), which tears down the old client and feed,
 * checks the settings and builds a new pair joined by the client's feed consumer. Status comes
 * back through setStatus(), which announces real changes only. What the audience sees is kept here
 * as well, because a rebuilt feed has to be told again.
 */
#include "mqtt/mqttoutput.h"

#include "mqtt/brokerurl.h"
#include "mqtt/mqttclient.h"
#include "mqtt/mqtttopics.h"
#include "platform/core/profile.h"
#include "platform/seams/logging.h"
#include "web/webfeed.h"

namespace oxel {

MqttOutput::MqttOutput(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
                       QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_composedLayout(std::move(composedLayout))
    , m_midFrame(std::move(midFrame))
{
}

MqttOutput::~MqttOutput()
{
    // The client first: its thread takes nothing from the feed.
    m_client.reset();
    m_feed.reset();
}

void MqttOutput::setEnabled(bool enabled)
{
    if (enabled == m_settings.enabled)
        return;
    m_settings.enabled = enabled;
    apply();
}

void MqttOutput::setSettings(const MqttSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    apply();
}

// Applies even when nothing differs, unlike the setters, so a running client is restarted. The id
// is fetched separately because restore() leaves it empty where the store holds none or a
// malformed one.
void MqttOutput::restoreSettings(KeyValueStore &store)
{
    m_settings = MqttSettings::restore(store);
    m_settings.installationId = MqttSettings::keptInstallationId(store);
    apply();
}

void MqttOutput::storeSettings(KeyValueStore &store) const
{
    m_settings.store(store);
}

void MqttOutput::setStatus(const MqttStatus &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

// Stops whatever runs and starts what the settings ask for now.
void MqttOutput::apply()
{
    // Client before feed, as in the destructor. A pointer taken from client() earlier is no longer
    // valid after this.
    m_client.reset();
    m_feed.reset();
    MqttStatus status;
    if (!m_settings.enabled) {
        setStatus(status);
        return;
    }
    status.state = MqttStatus::State::Failed;
    const std::optional<BrokerUrl> broker = parseBrokerUrl(m_settings.url);
    // Tested before the parse result, so an address with credentials never reaches the InvalidUrl
    // branch, which shows the text as typed.
    if (hasUserInfo(m_settings.url)) {
        // Never shown nor logged: the password would stand in the line.
        status.failure = MqttStatus::Failure::CredentialsInUrl;
        status.broker = withoutUserInfo(m_settings.url);
    } else if (!broker) {
        status.failure = MqttStatus::Failure::InvalidUrl;
        status.broker = m_settings.url;
    } else if (broker->transport == BrokerUrl::Transport::WebSockets) {
        // Debian's libmosquitto speaks MQTT over TCP and TLS only.
        status.failure = MqttStatus::Failure::WebSocketsUnsupported;
        status.broker = broker->toString();
    } else if (!MqttTopics::validPrefix(m_settings.topic)) {
        status.failure = MqttStatus::Failure::InvalidTopic;
        status.broker = m_settings.topic;
    }
    // A missing broker has already set a failure above; testing it again guards the dereference
    // below.
    if (status.failure != MqttStatus::Failure::None || !broker) {
        qCWarning(lcMqtt).noquote() << status.text();
        setStatus(status);
        return;
    }

    MqttConnection connection;
    connection.broker = *broker;
    connection.topics = MqttTopics::under(m_settings.topic);
    connection.clientId = m_settings.effectiveClientId(currentProfile());
    connection.username = m_settings.username;
    connection.password = m_settings.password;
    connection.caFile = m_settings.caFile;
    connection.retain = m_settings.retain;
    connection.protocol = m_settings.protocol;
    m_client = std::make_unique<MqttClient>(std::move(connection));
    // Connected before start(), so a status reported during start() is not missed.
    connect(m_client.get(), &MqttClient::statusChanged, this, &MqttOutput::setStatus);
    m_feed = std::make_unique<WebFeed>(m_board, m_composedLayout, m_midFrame);
    m_feed->setShown(m_screen, m_shownText);
    // The board as it is now goes out as soon as the broker answers.
    m_feed->addConsumer(m_client->consumer());
    m_client->start();
    // Takes over a status that no signal announced; one already received is dropped as equal.
    setStatus(m_client->status());
}

void MqttOutput::setShown(const QString &screen, const QString &text)
{
    m_screen = screen;
    m_shownText = text;
    if (m_feed)
        m_feed->setShown(screen, text);
}

} // namespace oxel
