#include "mqtt/mqttclient.h"

#include "mqtt/boardpublisher.h"
#include "mqtt/retrydelay.h"
#include "platform/core/nativesocket.h"
#include "platform/seams/logging.h"

#include <mosquitto.h>
// From 2.1 on, mosquitto.h brings the protocol's constants itself and the
// old header only warns.
#if LIBMOSQUITTO_VERSION_NUMBER < 2001000
#include <mqtt_protocol.h>
#endif

#if OXEL_HAVE_OPENSSL
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#endif

#include <QFile>
#include <QFileInfo>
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
        // A read that did not fill the buffer took all there was.
        while (::read(wakeRead, buffer, sizeof buffer) == ssize_t(sizeof buffer)) {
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
    std::atomic<int> protocolVersion{0};
};

namespace {

void initLibrary()
{
    static std::once_flag once;
    // Never cleaned up: a client thread may still be ending at exit.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// How a connection ended, beyond the status it reports.
struct Ending
{
    MqttStatus status;
    // The broker refused the protocol's version (by its answer, or by
    // closing the connection right after the program's first bytes).
    bool versionRefused = false;
    // How long it was up after the broker's answer (zero: never up).
    Clock::duration up{};
    // The broker closed it (not the program, nor a lost network).
    bool closedByBroker = false;
};

#if OXEL_HAVE_OPENSSL
// What the certificate check found, for a message that names the cause.
struct Verification
{
    bool checked = false;
    int error = X509_V_OK;
};

// Runs OpenSSL's own check (chain, dates, host name) and keeps its
// verdict; libmosquitto only tells that the handshake failed.
int verifyChain(X509_STORE_CTX *store, void *arg)
{
    auto *verification = static_cast<Verification *>(arg);
    const int ok = X509_verify_cert(store);
    verification->checked = true;
    verification->error = ok > 0 ? X509_V_OK : X509_STORE_CTX_get_error(store);
    return ok;
}
#endif

// One connection, from the attempt to its end.
class Connection
{
public:
    // `published` is kept from one connection to the next, so a new
    // connection (or a broker that lost its retained messages) gets the
    // board again first.
    Connection(MqttClient::Shared &shared, BoardPublisher &published, int protocolVersion)
        : m_shared(shared)
        , m_config(shared.connection)
        , m_published(published)
        , m_protocol(protocolVersion)
    {
    }
    ~Connection()
    {
        if (m_mosq)
            mosquitto_destroy(m_mosq);
#if OXEL_HAVE_OPENSSL
        if (m_sslContext)
            SSL_CTX_free(m_sslContext);
#endif
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects and serves until the connection ends or the client stops.
    Ending run();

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
    static void onPublish(mosquitto *, void *self, int, int reason, const mosquitto_property *)
    {
        static_cast<Connection *>(self)->published(reason);
    }
    static void onLog(mosquitto *, void *self, int, const char *text)
    {
        // OpenSSL's words for a failed handshake, kept for the log.
        if (std::strncmp(text, "OpenSSL Error", 13) == 0)
            static_cast<Connection *>(self)->m_tlsWords = QString::fromUtf8(text);
    }

    bool setUp(MqttStatus &failure);
    bool setUpTls(MqttStatus &failure);
    void connected(int reason);
    void published(int reason);
    void publishPending();
    void clearRetained();
    bool send(const QString &topic, const QByteArray &payload, bool retain, int qos = 0);
    MqttStatus failed(MqttStatus::Failure failure, const QString &detail = {}) const;
    MqttStatus failureOf(int rc, int savedErrno) const;
    MqttStatus tlsFailure() const;
    Ending ending(int rc, int savedErrno) const;
    void leave();

    MqttClient::Shared &m_shared;
    const MqttConnection &m_config;
    BoardPublisher &m_published;
    const int m_protocol;
    mosquitto *m_mosq = nullptr;
    bool m_connected = false;
    Clock::time_point m_connectedAt;
    // Set when the connection is up and the newest board has to go out first.
    bool m_announce = false;
    bool m_deniedTold = false;
    std::optional<int> m_refusal; // the broker's reason for refusing
    int m_disconnectRc = MOSQ_ERR_SUCCESS;
    int m_errno = 0;
    QString m_tlsWords;
#if OXEL_HAVE_OPENSSL
    SSL_CTX *m_sslContext = nullptr;
    Verification m_verification;
#endif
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

bool isVersionRefusal(int reason)
{
    return reason == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || reason == CONNACK_REFUSED_PROTOCOL_VERSION;
}

MqttStatus Connection::tlsFailure() const
{
    using F = MqttStatus::Failure;
#if OXEL_HAVE_OPENSSL
    if (m_verification.checked) {
        switch (m_verification.error) {
        case X509_V_OK: break;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return failed(F::TlsHostMismatch);
        case X509_V_ERR_CERT_HAS_EXPIRED: return failed(F::TlsExpired);
        case X509_V_ERR_CERT_NOT_YET_VALID: return failed(F::TlsNotYetValid);
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED: return failed(F::TlsUnknownCa);
        default:
            return failed(F::Tls, QString::fromUtf8(X509_verify_cert_error_string(m_verification.error)));
        }
        return failed(F::Tls, m_tlsWords);
    }
    // No certificate came: what answered was no TLS server (or nothing did).
    if (!m_tlsWords.contains(QLatin1String("alert")))
        return failed(F::TlsNotSpoken, m_tlsWords);
#endif
    return failed(F::Tls,
                  m_tlsWords.isEmpty() ? QString::fromUtf8(mosquitto_strerror(MOSQ_ERR_TLS)) : m_tlsWords);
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
        if (isVersionRefusal(r))
            return failed(F::ProtocolRefused,
                          m_protocol == MQTT_PROTOCOL_V5 ? QStringLiteral("5") : QStringLiteral("3.1.1"));
        return failed(F::Other, QString::fromUtf8(mosquitto_reason_string(r)));
    }
    if (m_disconnectRc == MQTT_RC_SESSION_TAKEN_OVER)
        return failed(F::SessionTakenOver);
    // The broker's own DISCONNECT with a reason (MQTT 5).
    if (m_disconnectRc >= 0x80 && m_disconnectRc <= 0xA2)
        return failed(F::Closed, QString::fromUtf8(mosquitto_reason_string(m_disconnectRc)));
    const bool tlsUnfinished = m_config.broker.tls && !m_connected;
    switch (rc) {
    case MOSQ_ERR_EAI: return failed(F::NameUnknown);
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: return tlsFailure();
    case MOSQ_ERR_KEEPALIVE: return failed(F::NoAnswer);
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        // Another service on the port, or a TLS server's alert to a plain CONNECT.
        return failed(F::NotMqtt, QString::fromUtf8(mosquitto_strerror(rc)));
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        if (tlsUnfinished)
            return tlsFailure();
        return failed(m_connected ? F::Closed : F::ClosedPlainOnTls);
    case MOSQ_ERR_ERRNO:
        if (savedErrno == ECONNREFUSED)
            return failed(F::Refused);
        if (tlsUnfinished && savedErrno != ETIMEDOUT && savedErrno != EHOSTUNREACH &&
            savedErrno != ENETUNREACH)
            return tlsFailure();
        if (savedErrno == 0)
            return failed(m_connected ? F::Closed : F::ClosedPlainOnTls);
        if (savedErrno == ECONNRESET || savedErrno == EPIPE)
            return failed(m_connected ? F::Dropped : F::ClosedPlainOnTls);
        if (m_connected)
            return failed(F::Dropped);
        if (savedErrno == ETIMEDOUT || savedErrno == EHOSTUNREACH || savedErrno == ENETUNREACH)
            return failed(F::NoAnswer);
        return failed(F::Other, QString::fromStdString(std::generic_category().message(savedErrno)));
    default: break;
    }
    return failed(m_connected ? F::Dropped : F::Other, QString::fromUtf8(mosquitto_strerror(rc)));
}

Ending Connection::ending(int rc, int savedErrno) const
{
    Ending e;
    e.status = failureOf(rc, savedErrno);
    if (m_connected)
        e.up = Clock::now() - m_connectedAt;
    using F = MqttStatus::Failure;
    e.closedByBroker = e.status.failure == F::Closed || e.status.failure == F::ClosedPlainOnTls;
    // A 3.1.1 broker may close on an MQTT 5 CONNECT rather than answer it.
    e.versionRefused = m_protocol == MQTT_PROTOCOL_V5 &&
                       ((m_refusal && isVersionRefusal(*m_refusal)) ||
                        (!m_refusal && e.status.failure == F::ClosedPlainOnTls) ||
                        (!m_connected && m_disconnectRc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION));
    return e;
}

bool Connection::setUpTls(MqttStatus &failure)
{
    if (!m_config.caFile.isEmpty()) {
        const QFileInfo ca(m_config.caFile);
        QFile file(m_config.caFile);
        if (!ca.isFile() || !file.open(QIODevice::ReadOnly)) {
            failure = failed(MqttStatus::Failure::CaFileUnreadable, m_config.caFile);
            return false;
        }
    }
#if OXEL_HAVE_OPENSSL
    // The program's own context, set up as libmosquitto would (peer and
    // host checked, TLS 1.2 at least), with a check of its own that keeps
    // the reason a certificate failed.
    m_sslContext = SSL_CTX_new(TLS_client_method());
    if (!m_sslContext) {
        failure = failed(MqttStatus::Failure::Tls, QStringLiteral("no TLS context"));
        return false;
    }
    SSL_CTX_set_min_proto_version(m_sslContext, TLS1_2_VERSION);
    const QByteArray ca = m_config.caFile.toLocal8Bit();
    const int loaded = m_config.caFile.isEmpty()
                           ? SSL_CTX_set_default_verify_paths(m_sslContext)
                           : SSL_CTX_load_verify_locations(m_sslContext, ca.constData(), nullptr);
    if (loaded != 1) {
        failure = failed(MqttStatus::Failure::CaFileUnreadable, m_config.caFile);
        return false;
    }
    SSL_CTX_set_verify(m_sslContext, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(m_sslContext);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const QByteArray host = m_config.broker.host.toUtf8();
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) != 1)
        X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
    SSL_CTX_set_cert_verify_callback(m_sslContext, &verifyChain, &m_verification);
    mosquitto_int_option(m_mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    int rc = mosquitto_void_option(m_mosq, MOSQ_OPT_SSL_CTX, m_sslContext);
    // The library takes TLS as asked for once it has a place to trust.
    if (rc == MOSQ_ERR_SUCCESS) {
        const QByteArray trusted = m_config.caFile.isEmpty() ? QByteArray(X509_get_default_cert_dir()) : ca;
        rc = m_config.caFile.isEmpty()
                 ? mosquitto_tls_set(m_mosq, nullptr, trusted.constData(), nullptr, nullptr, nullptr)
                 : mosquitto_tls_set(m_mosq, trusted.constData(), nullptr, nullptr, nullptr, nullptr);
    }
#else
    int rc = MOSQ_ERR_SUCCESS;
    if (m_config.caFile.isEmpty()) {
        rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
        const QByteArray ca = m_config.caFile.toLocal8Bit();
        rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
    }
#endif
    if (rc != MOSQ_ERR_SUCCESS) {
        failure = failed(MqttStatus::Failure::Tls, QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    return true;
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
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, m_protocol);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(m_mosq, &Connection::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &Connection::onDisconnect);
    mosquitto_publish_v5_callback_set(m_mosq, &Connection::onPublish);
    mosquitto_log_callback_set(m_mosq, &Connection::onLog);
    if (!m_config.username.isEmpty()) {
        const QByteArray user = m_config.username.toUtf8();
        const QByteArray password = m_config.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(),
                                  m_config.password.isEmpty() ? nullptr : password.constData());
    }
    if (m_config.broker.tls && !setUpTls(failure))
        return false;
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
    m_connectedAt = Clock::now();
    m_announce = true;
    ++m_shared.connections;
    m_shared.protocolVersion = m_protocol == MQTT_PROTOCOL_V5 ? 5 : 4;
    MqttStatus up;
    up.state = MqttStatus::State::Connected;
    up.broker = m_config.broker.hostPort();
    qCInfo(lcMqtt).noquote() << "connected to" << up.broker << "with MQTT"
                             << (m_protocol == MQTT_PROTOCOL_V5 ? "5" : "3.1.1");
    m_shared.report(up);
}

// A QoS 1 message (the status) that the broker did not take: the account
// may connect but not publish here. Only MQTT 5 says so; 3.1.1 drops it.
void Connection::published(int reason)
{
    if (reason != MQTT_RC_NOT_AUTHORIZED || m_deniedTold)
        return;
    m_deniedTold = true;
    MqttStatus denied = failed(MqttStatus::Failure::PublishDenied);
    denied.state = MqttStatus::State::Connected;
    denied.detail = MqttTopics::normalisedPrefix(m_config.topics.status.section(QLatin1Char('/'), 0, -2));
    qCWarning(lcMqtt).noquote() << denied.text();
    m_shared.report(denied);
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

// With retain off, what an earlier run with retain on left on the broker
// (the board, the lines, "offline") would greet late subscribers: an empty
// retained message removes each.
void Connection::clearRetained()
{
    const QString prefix = m_config.topics.status.section(QLatin1Char('/'), 0, -2);
    for (const QString &topic : MqttTopics::retainedUnder(prefix))
        send(topic, {}, true);
}

// Publishes the newest state once the last one has left: what waits in the
// slot meanwhile is merged into it, never queued.
void Connection::publishPending()
{
    if (mosquitto_want_write(m_mosq))
        return;
    const bool announce = std::exchange(m_announce, false);
    const BoardPublisher::Round round = m_published.publish(*m_shared.feed, announce, Clock::now());
    // The round leaves together, not a segment a message: the broker reads
    // it at one wake-up, and the system's work per segment comes once.
    const int socket = mosquitto_socket(m_mosq);
    const bool hold = socket >= 0 && (announce || round.messages.size() > 1);
    if (hold)
        holdTcpSegments(socket, true);
    if (announce) {
        if (!m_config.retain)
            clearRetained();
        send(m_config.topics.status, QByteArrayLiteral("online"), m_config.retain, 1);
    }
    for (const Publication &p : round.messages)
        send(p.topic, p.payload, p.retained && m_config.retain);
    if (hold)
        holdTcpSegments(socket, false);
    m_shared.superseded += quint64(round.superseded);
    if (round.took)
        ++m_shared.published;
}

// The end of a connection the program chose: the broker sends the will
// ("offline") as for a lost one, so subscribers see the same either way.
void Connection::leave()
{
    if (!m_connected)
        return;
    if (m_protocol == MQTT_PROTOCOL_V5) {
        mosquitto_disconnect_v5(m_mosq, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    } else {
        // 3.1.1 has no such reason and a DISCONNECT drops the will there:
        // "offline" goes out as a message of its own, and the connection is
        // closed without a DISCONNECT (when the library is destroyed), so the
        // broker sends the will as well, should it lose the message to the
        // closing connection.
        send(m_config.topics.status, QByteArrayLiteral("offline"), m_config.retain, 0);
    }
    // Written at once where the socket takes it; a stalled broker gets the
    // will from the closed connection anyway.
    mosquitto_loop_write(m_mosq, 1);
}

Ending Connection::run()
{
    MqttStatus failure;
    if (!setUp(failure))
        return {failure};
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
        return ending(rc, connectErrno);
    const Clock::time_point deadline = Clock::now() + m_config.answerTimeout;
    while (!m_shared.stopping) {
        const int fd = mosquitto_socket(m_mosq);
        if (fd < 0)
            return ending(m_disconnectRc != MOSQ_ERR_SUCCESS ? m_disconnectRc : MOSQ_ERR_NO_CONN, m_errno);
        pollfd fds[2] = {{fd, short(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)), 0},
                         {m_shared.wakeRead, POLLIN, 0}};
        int timeout = 1000;
        if (const auto due = m_published.nextDue(); m_connected && due) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now());
            timeout = int(std::clamp<qint64>(left.count() + 1, 0, timeout));
        }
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
        // finishes connecting and keeps the connection alive. Woken for a
        // new state alone (the connection up, the socket quiet, nothing of
        // the library's waiting to be written) only its timers have work.
        errno = 0;
        const bool stateOnly = m_connected && fds[0].revents == 0 && !mosquitto_want_write(m_mosq);
        rc = stateOnly ? mosquitto_loop_misc(m_mosq) : mosquitto_loop(m_mosq, 0, 1);
        const int loopErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            qCDebug(lcMqtt) << "loop ended:" << rc << "errno" << loopErrno << "disconnect" << m_disconnectRc
                            << m_errno;
            return ending(rc, m_errno ? m_errno : loopErrno);
        }
        if (m_refusal)
            return ending(MOSQ_ERR_CONN_REFUSED, 0);
        if (m_connected) {
            publishPending();
        } else if (Clock::now() >= deadline) {
            return {failed(MqttStatus::Failure::NoAnswer)};
        }
    }
    leave();
    return {};
}

// A 3.1.1 broker closes a taken-over session without a word: connections
// that the broker closes within seconds of coming up, again and again.
constexpr auto ShortLived = std::chrono::seconds(5);
constexpr int ShortLivedInARow = 3;

void serve(const std::shared_ptr<MqttClient::Shared> &shared)
{
    const MqttConnection &config = shared->connection;
    BoardPublisher published(config.topics, BoardPublisher::BoardInterval, BoardPublisher::RoundInterval);
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int attempt = 0;
    int shortLived = 0;
    // Remembered for this client's life: a new client comes with new settings.
    int protocol = config.protocol == MqttSettings::Protocol::V311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V5;
    MqttStatus connecting;
    connecting.state = MqttStatus::State::Connecting;
    connecting.broker = config.broker.hostPort();
    while (!shared->stopping) {
        shared->report(connecting);
        Ending ended;
        {
            Connection connection(*shared, published, protocol);
            ended = connection.run();
        }
        if (shared->stopping)
            break;
        if (ended.versionRefused && config.protocol == MqttSettings::Protocol::Auto) {
            qCInfo(lcMqtt).noquote() << "the broker" << connecting.broker
                                     << "refuses MQTT 5; trying 3.1.1 from now on";
            protocol = MQTT_PROTOCOL_V311;
            continue;
        }
        const bool wasUp = ended.up > Clock::duration::zero();
        shortLived = wasUp && ended.closedByBroker && ended.up < ShortLived ? shortLived + 1 : 0;
        if (shortLived >= ShortLivedInARow && ended.status.failure == MqttStatus::Failure::Closed)
            ended.status.failure = MqttStatus::Failure::SessionTakenOverLikely;
        if (wasUp)
            attempt = 0;
        const bool takenOver = ended.status.failure == MqttStatus::Failure::SessionTakenOver ||
                               ended.status.failure == MqttStatus::Failure::SessionTakenOverLikely;
        const auto wait =
            takenOver ? RetryDelay::afterTakeover(unit(random)) : RetryDelay::wait(attempt++, unit(random));
        qCWarning(lcMqtt).noquote() << ended.status.text();
        // The library's and the system's own words (English), on a line of their own.
        if (!ended.status.detail.isEmpty())
            qCInfo(lcMqtt).noquote() << "cause:" << ended.status.detail;
        qCInfo(lcMqtt).noquote() << "next attempt in" << wait.count() << "ms";
        shared->report(ended.status);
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

MqttClient::Counters MqttClient::counters() const
{
    return {m_shared->published.load(), m_shared->superseded.load(), m_shared->connections.load(),
            m_shared->protocolVersion.load()};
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
