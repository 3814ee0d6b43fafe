#pragma once

// A subscriber of the test's own on a loopback broker (libmosquitto, with
// the library's own network thread): keeps every message it gets, with its
// topic and whether the broker marked it retained.

#include <mosquitto.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <functional>
#include <mutex>

namespace oxel::testing {

class MqttSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    MqttSubscriber(quint16 port, QStringList topics)
        : m_port(port)
        , m_topics(std::move(topics))
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *self, int rc) {
            if (rc != 0)
                return;
            for (const QString &topic : static_cast<MqttSubscriber *>(self)->m_topics)
                mosquitto_subscribe(m, nullptr, topic.toUtf8().constData(), 1);
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            ++static_cast<MqttSubscriber *>(self)->m_subscribed;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto *s = static_cast<MqttSubscriber *>(self);
            const std::lock_guard lock(s->m_mutex);
            s->m_messages.append({QString::fromUtf8(m->topic),
                                  QByteArray(static_cast<const char *>(m->payload), m->payloadlen),
                                  m->retain});
        });
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Connects (reconnecting by itself after a broker restart) and waits
    // until every topic is subscribed.
    bool start()
    {
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        if (mosquitto_connect(m_mosq, "127.0.0.1", m_port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        if (mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS)
            return false;
        return QTest::qWaitFor([&] { return m_subscribed.load() >= m_topics.size(); }, 10000);
    }

    QList<Message> messages() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    QList<Message> on(const QString &topic) const
    {
        QList<Message> found;
        for (const Message &m : messages())
            if (m.topic == topic)
                found.append(m);
        return found;
    }
    // The newest payload on the topic, or empty.
    QByteArray last(const QString &topic) const
    {
        const QList<Message> found = on(topic);
        return found.isEmpty() ? QByteArray() : found.last().payload;
    }
    bool waitFor(const std::function<bool()> &condition, int ms = 10000) const
    {
        return QTest::qWaitFor(condition, ms);
    }
    bool waitForPayload(const QString &topic, const QByteArray &payload, int ms = 10000) const
    {
        return waitFor([&] { return last(topic) == payload; }, ms);
    }

private:
    quint16 m_port;
    QStringList m_topics;
    mosquitto *m_mosq = nullptr;
    std::atomic<qsizetype> m_subscribed{0};
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
};

} // namespace oxel::testing
