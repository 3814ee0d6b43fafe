#include "mqtt/mqttclient.h"

#include "mqtt/retrydelay.h"
#include "mqtt/snapshotlines.h"
#include "platform/seams/logging.h"

#include <mosquitto.h>
// From 2.1 on, mosquitto.h brings the protocol's constants itself and the
// old header only warns.
#if LIBMOSQUITTO_VERSION_NUMBER < 2001000
#include <mqtt_protocol.h>
#endif

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace oxel {

using Clock = std::chrono::steady_clock;

struct MqttClient::Shared
{
    explicit Shared(MqttConnection c)
        : connection(std::move(c))
        , feed(std::make_shared<FeedConsumer>([this] { wake(); }))
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) == 0) {
            for (int fd : fds) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            wakeRead = fds[0];
            wakeWrite = fds[1];
        }
    }
    ~Shared()
    {
        if (wakeRead >= 0)
            ::close(wakeRead);
        if (wakeWrite >= 0)
            ::close(wakeWrite);
    }
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;

    void wake()
    {
        const char byte = 1;
        // A full pipe is a wake-up already waiting.
        [[maybe_unused]] const auto n = ::write(wakeWrite, &byte, 1);
    }
    void drainWake()
    {
        char buffer[64];
        while (::read(wakeRead, buffer, sizeof buffer) > 0) {
        }
    }

    // The reports wait here, in order, for the owner's thread; the call
    // that tells it carries nothing itself, so every report crosses the
    // threads under this mutex (which ThreadSanitizer sees, unlike the
    // event queue's lock inside Qt).
    void report(const MqttStatus &status)
    {
        const std::lock_guard lock(ownerMutex);
        if (!owner)
            return;
        reports.push_back(status);
        if (reports.size() == 1)
            QMetaObject::invokeMethod(owner, "takeReports", Qt::QueuedConnection);
    }

    const MqttConnection connection;
    // Put by the feed inside the board's write; the wake-up is one byte
    // into a pipe, nothing more.
    std::shared_ptr<FeedConsumer> feed;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> stopping{false};
    // Set while the thread is inside a call that may take long (the name
    // lookup): a stop then does not wait for it.
    std::atomic<bool> inLookup{false};
    std::mutex ownerMutex;
    MqttClient *owner = nullptr;
    std::deque<MqttStatus> reports;
    std::atomic<quint64> published{0};
    std::atomic<quint64> superseded{0};
    std::atomic<quint64> connections{0};
};

namespace {

void initLibrary()
{
    static std::once_flag once;
    // Never cleaned up: a client thread may still be ending at exit.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// What the client's thread keeps from one connection to the next: the last
// board it published, so a new connection (or a broker that lost its
// retained messages) gets it again first.
struct Published
{
    std::optional<FeedMessage> board;
    std::optional<LineTexts> lines;
    QByteArray screen;
};

// One connection, from the attempt to its end.
class Connection
{
public:
    Connection(MqttClient::Shared &shared, Published &published)
        : m_shared(shared)
        , m_config(shared.connection)
        , m_published(published)
    {
    }
    ~Connection()
    {
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects and serves until the connection ends or the client stops;
    // gives why it ended.
    MqttStatus run();
    bool wasConnected() const { return m_connected; }

private:
    static void onConnect(mosquitto *, void *self, int reason, int, const mosquitto_property *)
    {
        static_cast<Connection *>(self)->connected(reason);
    }
    static void onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *)
    {
        auto *connection = static_cast<Connection *>(self);
        connection->m_errno = errno;
        connection->m_disconnectRc = rc;
    }

    bool setUp(MqttStatus &failure);
    void connected(int reason);
    void publishPending();
    bool send(const QString &topic, const QByteArray &payload, bool retain, int qos = 0);
    MqttStatus failed(MqttStatus::Failure failure, const QString &detail = {}) const;
    MqttStatus failureOf(int rc, int savedErrno) const;
    void leave();

    MqttClient::Shared &m_shared;
    const MqttConnection &m_config;
    Published &m_published;
    mosquitto *m_mosq = nullptr;
    bool m_connected = false;
    // Set when the connection is up and the newest board has to go out first.
    bool m_announce = false;
    std::optional<int> m_refusal; // the broker's reason for refusing
    int m_disconnectRc = MOSQ_ERR_SUCCESS;
    int m_errno = 0;
};

MqttStatus Connection::failed(MqttStatus::Failure failure, const QString &detail) const
{
    MqttStatus s;
    s.state = MqttStatus::State::Failed;
    s.failure = failure;
    s.broker = m_config.broker.hostPort();
    s.detail = detail;
    return s;
}

MqttStatus Connection::failureOf(int rc, int savedErrno) const
{
    using F = MqttStatus::Failure;
    if (m_refusal) {
        const int r = *m_refusal;
        if (r == MQTT_RC_BAD_USERNAME_OR_PASSWORD || r == CONNACK_REFUSED_BAD_USERNAME_PASSWORD)
            return failed(F::BadCredentials);
        if (r == MQTT_RC_NOT_AUTHORIZED || r == CONNACK_REFUSED_NOT_AUTHORIZED)
            return failed(F::NotAuthorized);
        return failed(F::Other, QString::fromUtf8(mosquitto_reason_string(r)));
    }
    switch (rc) {
    case MOSQ_ERR_EAI: return failed(F::NameUnknown);
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: return failed(F::Tls, QString::fromUtf8(mosquitto_strerror(rc)));
    case MOSQ_ERR_KEEPALIVE: return failed(F::NoAnswer);
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN: return failed(m_connected ? F::Dropped : F::Refused);
    case MOSQ_ERR_ERRNO:
        if (savedErrno == ECONNREFUSED)
            return failed(F::Refused);
        if (m_connected || savedErrno == ECONNRESET || savedErrno == EPIPE)
            return failed(F::Dropped);
        if (savedErrno == ETIMEDOUT || savedErrno == EHOSTUNREACH || savedErrno == ENETUNREACH)
            return failed(F::NoAnswer);
        return failed(F::Other, QString::fromStdString(std::generic_category().message(savedErrno)));
    default: break;
    }
    return failed(m_connected ? F::Dropped : F::Other, QString::fromUtf8(mosquitto_strerror(rc)));
}

bool Connection::setUp(MqttStatus &failure)
{
    const QByteArray id = m_config.clientId.toUtf8();
    m_mosq = mosquitto_new(id.constData(), true, this);
    if (!m_mosq) {
        failure = failed(MqttStatus::Failure::Other,
                         QString::fromStdString(std::generic_category().message(errno)));
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(m_mosq, &Connection::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &Connection::onDisconnect);
    if (!m_config.username.isEmpty()) {
        const QByteArray user = m_config.username.toUtf8();
        const QByteArray password = m_config.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(),
                                  m_config.password.isEmpty() ? nullptr : password.constData());
    }
    if (m_config.broker.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (m_config.caFile.isEmpty()) {
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = m_config.caFile.toLocal8Bit();
            rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            failure = failed(MqttStatus::Failure::Tls, QString::fromUtf8(mosquitto_strerror(rc)));
            return false;
        }
    }
    // Subscribers learn at once when this program is gone, however it went.
    const QByteArray willTopic = m_config.topics.status.toUtf8();
    mosquitto_will_set_v5(m_mosq, willTopic.constData(), 7, "offline", 1, m_config.retain, nullptr);
    return true;
}

void Connection::connected(int reason)
{
    if (reason != 0) {
        m_refusal = reason;
        return;
    }
    m_connected = true;
    m_announce = true;
    ++m_shared.connections;
    MqttStatus up;
    up.state = MqttStatus::State::Connected;
    up.broker = m_config.broker.hostPort();
    qCInfo(lcMqtt).noquote() << "connected to" << up.broker;
    m_shared.report(up);
}

bool Connection::send(const QString &topic, const QByteArray &payload, bool retain, int qos)
{
    const QByteArray t = topic.toUtf8();
    const int rc = mosquitto_publish_v5(m_mosq, nullptr, t.constData(), int(payload.size()),
                                        payload.constData(), qos, retain, nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
        qCDebug(lcMqtt) << "publishing on" << topic << "failed:" << mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

// Publishes the newest state once the last one has left: what waits in the
// slot meanwhile is replaced, never queued.
void Connection::publishPending()
{
    if (mosquitto_want_write(m_mosq))
        return;
    const MqttTopics &topics = m_config.topics;
    std::optional<LatestSlot<FeedMessage>::Taken> taken = m_shared.feed->take();
    bool whole = false;
    if (m_announce) {
        m_announce = false;
        send(topics.status, QByteArrayLiteral("online"), m_config.retain, 1);
        // A subscriber of the changes may have missed any number of them.
        whole = true;
        if (!taken && !m_published.board)
            return;
    } else if (!taken) {
        return;
    }
    if (taken) {
        m_shared.superseded += quint64(taken->superseded);
        whole = whole || taken->superseded > 0;
        m_published.board = std::move(taken->value);
    }
    const FeedMessage &board = *m_published.board;
    send(topics.board, board.snapshot, m_config.retain);
    // After missed states a change would not say enough: the whole board
    // goes out where the change would have.
    send(topics.changes, whole || board.change.isEmpty() ? board.snapshot : board.change, false);
    if (const std::optional<LineTexts> lines = snapshotLines(board.snapshot)) {
        for (size_t i = 0; i < lines->size(); ++i) {
            if (whole || !m_published.lines || (*m_published.lines)[i] != (*lines)[i])
                send(topics.lines[i], (*lines)[i].toUtf8(), m_config.retain);
        }
        m_published.lines = lines;
    }
    if (const QByteArray screen = snapshotScreen(board.snapshot);
        !screen.isEmpty() && (whole || screen != m_published.screen)) {
        send(topics.screen, screen, m_config.retain);
        m_published.screen = screen;
    }
    ++m_shared.published;
}

// The end of a connection the program chose: the broker sends the will
// ("offline") as for a lost one, so subscribers see the same either way.
void Connection::leave()
{
    if (!m_connected)
        return;
    mosquitto_disconnect_v5(m_mosq, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    // Written at once where the socket takes it; a stalled broker gets the
    // will from the closed connection anyway.
    mosquitto_loop_write(m_mosq, 1);
}

MqttStatus Connection::run()
{
    MqttStatus failure;
    if (!setUp(failure))
        return failure;
    const QByteArray host = m_config.broker.host.toUtf8();
    m_shared.inLookup = true;
    if (m_shared.stopping) {
        m_shared.inLookup = false;
        return {};
    }
    // Looks the name up (in this thread) and starts connecting; TLS and the
    // broker's answer follow in the loop below.
    int rc = mosquitto_connect_bind_async(m_mosq, host.constData(), m_config.broker.port,
                                          int(m_config.keepAlive.count()), nullptr);
    const int connectErrno = errno;
    m_shared.inLookup = false;
    if (rc != MOSQ_ERR_SUCCESS)
        return failureOf(rc, connectErrno);
    const Clock::time_point deadline = Clock::now() + m_config.answerTimeout;
    while (!m_shared.stopping) {
        const int fd = mosquitto_socket(m_mosq);
        if (fd < 0)
            return failureOf(m_disconnectRc != MOSQ_ERR_SUCCESS ? m_disconnectRc : MOSQ_ERR_NO_CONN, m_errno);
        pollfd fds[2] = {{fd, short(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)), 0},
                         {m_shared.wakeRead, POLLIN, 0}};
        int timeout = 1000;
        if (!m_connected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = int(std::clamp<qint64>(left.count(), 0, 1000));
        }
        ::poll(fds, 2, timeout);
        if (fds[1].revents)
            m_shared.drainWake();
        if (m_shared.stopping)
            break;
        // The library's own loop step, without waiting: it reads, writes,
        // finishes connecting and keeps the connection alive.
        errno = 0;
        rc = mosquitto_loop(m_mosq, 0, 1);
        const int loopErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS)
            return failureOf(rc, m_errno ? m_errno : loopErrno);
        if (m_refusal)
            return failureOf(MOSQ_ERR_CONN_REFUSED, 0);
        if (m_connected) {
            publishPending();
        } else if (Clock::now() >= deadline) {
            return failed(MqttStatus::Failure::NoAnswer);
        }
    }
    leave();
    return {};
}

void serve(const std::shared_ptr<MqttClient::Shared> &shared)
{
    Published published;
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int attempt = 0;
    MqttStatus connecting;
    connecting.state = MqttStatus::State::Connecting;
    connecting.broker = shared->connection.broker.hostPort();
    while (!shared->stopping) {
        shared->report(connecting);
        MqttStatus ended;
        bool wasConnected = false;
        {
            Connection connection(*shared, published);
            ended = connection.run();
            wasConnected = connection.wasConnected();
        }
        if (shared->stopping)
            break;
        if (wasConnected)
            attempt = 0;
        const auto wait = RetryDelay::wait(attempt++, unit(random));
        qCWarning(lcMqtt).noquote() << ended.text() << "Next attempt in" << wait.count() << "ms.";
        shared->report(ended);
        const Clock::time_point until = Clock::now() + wait;
        while (!shared->stopping && Clock::now() < until) {
            pollfd fd{shared->wakeRead, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            ::poll(&fd, 1, int(std::max<qint64>(left.count(), 0)) + 1);
            if (fd.revents)
                shared->drainWake();
        }
    }
}

} // namespace

MqttClient::MqttClient(MqttConnection connection, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>(std::move(connection)))
{
    qRegisterMetaType<MqttStatus>();
    initLibrary();
    m_shared->owner = this;
}

MqttClient::~MqttClient()
{
    stop();
}

bool MqttClient::available()
{
    return true;
}

void MqttClient::start()
{
    if (m_thread.joinable())
        return;
    m_status.state = MqttStatus::State::Connecting;
    m_status.broker = m_shared->connection.broker.hostPort();
    m_thread = std::thread([shared = m_shared] { serve(shared); });
}

void MqttClient::stop()
{
    {
        const std::lock_guard lock(m_shared->ownerMutex);
        m_shared->owner = nullptr;
    }
    m_shared->feed->close();
    m_shared->stopping = true;
    m_shared->wake();
    if (!m_thread.joinable())
        return;
    // A name lookup cannot be cut short; the thread ends by itself after it
    // and holds what it needs (the shared state) until then.
    if (m_shared->inLookup)
        m_thread.detach();
    else
        m_thread.join();
}

std::shared_ptr<FeedConsumer> MqttClient::consumer() const
{
    return m_shared->feed;
}

void MqttClient::publish(FeedMessage message)
{
    m_shared->feed->put(std::move(message));
}

MqttClient::Counters MqttClient::counters() const
{
    return {m_shared->published.load(), m_shared->superseded.load(), m_shared->connections.load()};
}

void MqttClient::takeReports()
{
    std::deque<MqttStatus> reports;
    {
        const std::lock_guard lock(m_shared->ownerMutex);
        reports.swap(m_shared->reports);
    }
    for (const MqttStatus &status : reports)
        setStatus(status);
}

void MqttClient::setStatus(const MqttStatus &status)
{
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

} // namespace oxel
