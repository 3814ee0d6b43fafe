#pragma once

// A subscriber of the test's own on a loopback broker (libmosquitto, on a
// network thread of its own): keeps every message it gets, with its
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
#include <thread>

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
        // Ends the loop, also while it waits to reconnect.
        mosquitto_disconnect(m_mosq);
        if (m_loop.joinable())
            m_loop.join();
        mosquitto_destroy(m_mosq);
    }
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Connects (reconnecting by itself after a broker restart) and waits
    // until every topic is subscribed.
    bool start()
    {
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_threaded_set(m_mosq, true);
        if (mosquitto_connect(m_mosq, "127.0.0.1", m_port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        // A thread of ours rather than the library's (mosquitto_loop_start):
        // ThreadSanitizer cannot follow a thread that a library it does not
        // see starts and ends.
        m_loop = std::thread([this] { mosquitto_loop_forever(m_mosq, 100, 1); });
        return QTest::qWaitFor([&] { return m_subscribed.load() >= m_topics.size(); }, 10000);
    }

    // Copies of their own, made under the lock: a list shared with the
    // network thread's would be moved there on its next append while this
    // thread still reads it (its reference count is read without ordering).
    QList<Message> messages() const
    {
        const std::lock_guard lock(m_mutex);
        return {m_messages.cbegin(), m_messages.cend()};
    }
    QList<Message> on(const QString &topic) const
    {
        const std::lock_guard lock(m_mutex);
        QList<Message> found;
        for (const Message &m : m_messages)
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
    std::thread m_loop;
    std::atomic<qsizetype> m_subscribed{0};
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
};

} // namespace oxel::testing
