#include "web/connectiongate.h"

#include "platform/core/nativesocket.h"
#include "platform/seams/logging.h"
#include "web/httpheaders.h"

#include <QTcpSocket>

#include <algorithm>

namespace oxel {

namespace {

// Refusals in flight beyond this are closed without an answer: someone is
// opening connections faster than any browser would.
constexpr int MaxRefusing = 64;
constexpr int RefusalLingerMs = 2'000;

QByteArray answerFor(RequestHead::Verdict verdict)
{
    using V = RequestHead::Verdict;
    switch (verdict) {
    case V::BadRequest: return plainAnswer(400, "Bad Request", "Fehlerhafte Anfrage.");
    case V::TooLarge: return plainAnswer(431, "Request Header Fields Too Large", "Anfrage zu groß.");
    case V::MethodNotAllowed:
        return plainAnswer(405, "Method Not Allowed", "Nur Lesen (GET, HEAD).", {{"Allow", "GET, HEAD"}});
    case V::BodyNotAllowed: return plainAnswer(413, "Payload Too Large", "Anfragen ohne Inhalt.");
    case V::Incomplete:
    case V::Ok: break;
    }
    return {};
}

} // namespace

ConnectionGate::ConnectionGate(const GateLimits &limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{
    m_sweep.setInterval(500);
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGate::sweep);
}

ConnectionGate::~ConnectionGate()
{
    // The sockets go before the gate's own members: their last signals
    // must not reach a gate that is half gone.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
    qDeleteAll(sockets);
}

int ConnectionGate::openConnections() const
{
    return int(
        std::count_if(m_accepted.begin(), m_accepted.end(), [](const auto &s) { return !s.isNull(); }));
}

void ConnectionGate::incomingConnection(qintptr descriptor)
{
    std::erase_if(m_accepted, [](const auto &s) { return s.isNull(); });
    if (int(m_accepted.size()) >= m_limits.maxConnections) {
        refuse(descriptor);
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcWeb) << "cannot take a connection:" << socket->errorString();
        delete socket;
        return;
    }
    m_accepted.emplace_back(socket);
    // Nothing past the head limit is read off the kernel's buffer meanwhile.
    socket->setReadBufferSize(m_limits.head.maxBytes + 1);
    m_pending.push_back({socket, {}, false});
    m_pending.back().since.start();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_sweep.isActive())
        m_sweep.start();
}

void ConnectionGate::refuse(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (m_refusing >= MaxRefusing || !socket->setSocketDescriptor(descriptor)) {
        delete socket;
        closeNativeSocket(descriptor);
        return;
    }
    qCWarning(lcWeb) << "refused a connection from" << socket->peerAddress().toString() << ": already"
                     << m_accepted.size() << "open";
    ++m_refusing;
    connect(socket, &QObject::destroyed, this, [this] { --m_refusing; });
    // What the client sends is read and dropped, so closing does not reset
    // the connection before it has the answer.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(plainAnswer(503, "Service Unavailable",
                              "Zu viele Verbindungen, bitte später erneut versuchen.",
                              {{"Retry-After", "10"}}));
    socket->disconnectFromHost();
    QTimer::singleShot(RefusalLingerMs, socket, &QObject::deleteLater);
}

void ConnectionGate::readHead(QTcpSocket *socket)
{
    const RequestHead head = readRequestHead(socket->peek(m_limits.head.maxBytes + 1), m_limits.head);
    switch (head.verdict) {
    case RequestHead::Verdict::Incomplete: return;
    case RequestHead::Verdict::Ok:
        // A browser sends nothing after a GET head until it has the answer.
        if (socket->bytesAvailable() > head.length) {
            answer(socket, answerFor(RequestHead::Verdict::BadRequest));
            return;
        }
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->read(head.length);
        Q_EMIT request(socket, head);
        return;
    default: answer(socket, answerFor(head.verdict)); return;
    }
}

void ConnectionGate::answer(QTcpSocket *socket, const QByteArray &bytes)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->write(bytes);
    socket->disconnectFromHost();
    for (Pending &p : m_pending)
        if (p.socket == socket) {
            p.answered = true;
            p.since.start();
        }
}

void ConnectionGate::keep(QTcpSocket *socket)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    forget(socket);
    socket->setReadBufferSize(0);
}

void ConnectionGate::sweep()
{
    for (Pending &p : m_pending) {
        if (!p.socket)
            continue;
        if (!p.answered && p.since.hasExpired(m_limits.headTimeoutMs)) {
            qCDebug(lcWeb) << "request head from" << p.socket->peerAddress().toString() << "timed out";
            answer(p.socket, plainAnswer(408, "Request Timeout", "Zeitüberschreitung."));
        } else if (p.answered && p.since.hasExpired(m_limits.answerTimeoutMs)) {
            qCDebug(lcWeb) << "answer to" << p.socket->peerAddress().toString() << "not taken; cut";
            p.socket->abort();
        }
    }
    std::erase_if(m_pending, [](const Pending &p) { return p.socket.isNull(); });
    if (m_pending.empty())
        m_sweep.stop();
}

void ConnectionGate::forget(QTcpSocket *socket)
{
    std::erase_if(m_pending, [socket](const Pending &p) { return p.socket == socket; });
}

} // namespace oxel
