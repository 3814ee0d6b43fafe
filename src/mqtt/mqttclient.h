#pragma once

// The broker output's connection: one MQTT client (libmosquitto) driven
// from a thread of its own, so the display never waits for a name lookup, a
// TLS handshake or a broker that stalls. The GUI thread only hands over the
// feed's newest state; the client's thread publishes it once everything
// before it has left, and a message that could not leave yet is replaced by
// the next (latest state wins), so nothing grows while the broker is slow or
// gone. After each new connection it announces "online" and publishes the
// newest board first; a broken connection is tried again after
// RetryDelay::wait. It speaks MQTT 5 and, where the broker refuses that (or
// where asked), 3.1.1.

#include "mqtt/brokerurl.h"
#include "mqtt/mqttsettings.h"
#include "mqtt/mqttstatus.h"
#include "mqtt/mqtttopics.h"
#include "web/webfeed.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>
#include <thread>

namespace oxel {

struct MqttConnection
{
    BrokerUrl broker;
    MqttTopics topics;
    QString clientId;
    QString username;
    QString password;
    QString caFile;
    bool retain = true;
    // Auto: MQTT 5 first; after the broker refused that version, 3.1.1 for
    // every further attempt of this client.
    MqttSettings::Protocol protocol = MqttSettings::Protocol::Auto;
    // The broker is asked for a ping answer this often; one that does not
    // come in one and a half times this ends the connection.
    std::chrono::seconds keepAlive{10};
    // A broker that takes the connection but does not answer it in time is
    // left and tried again later.
    std::chrono::milliseconds answerTimeout{10000};
};

class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Counters
    {
        quint64 published = 0;  // board states taken from the feed and sent
        quint64 superseded = 0; // states replaced by newer ones before they could
        quint64 connections = 0;
        // MQTT's version of the last connection that came up: 5 or 4 (3.1.1).
        int protocolVersion = 0;
    };

    explicit MqttClient(MqttConnection connection, QObject *parent = nullptr);
    ~MqttClient() override;

    // Starts the client's thread, which connects at once.
    void start();
    // The client's end of the feed (WebFeed::addConsumer): every message
    // lands there as the feed builds it, and wakes the client's thread.
    std::shared_ptr<FeedConsumer> consumer() const;

    // As last reported by the client's thread.
    MqttStatus status() const { return m_status; }
    Counters counters() const;

    // Whether this build has a client library at all.
    static bool available();

    struct Shared;

Q_SIGNALS:
    void statusChanged(const oxel::MqttStatus &status);

private Q_SLOTS:
    // Called (by name, queued) from the client's thread after it reported.
    void takeReports();

private:
    void stop();
    void setStatus(const MqttStatus &status);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    MqttStatus m_status;
};

} // namespace oxel
