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
// A viewer's share of the kernel's send buffer: small, so a stalled viewer
// shows up in its own backlog soon instead of in megabytes of buffer.
constexpr int ViewerSendBuffer = 64 * 1024;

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

ConnectionGate::~ConnectionGate() = default;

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
            answerAndClose(socket, answerFor(RequestHead::Verdict::BadRequest));
            return;
        }
        handOn(socket, head);
        return;
    default: answerAndClose(socket, answerFor(head.verdict)); return;
    }
}

void ConnectionGate::answerAndClose(QTcpSocket *socket, const QByteArray &answer)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->write(answer);
    socket->disconnectFromHost();
    for (Pending &p : m_pending)
        if (p.socket == socket) {
            p.answered = true;
            p.since.start();
        }
}

void ConnectionGate::handOn(QTcpSocket *socket, const RequestHead &head)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (head.webSocketUpgrade) {
        if (head.path != "/live") {
            answerAndClose(socket, plainAnswer(404, "Not Found", "Nicht gefunden."));
            return;
        }
        forget(socket);
        disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
        socket->setReadBufferSize(0);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBuffer);
        Q_EMIT webSocketRequest(socket);
        return;
    }

    // The router bound to this server takes the socket from the pending
    // queue, then parses the head that is still waiting unread and answers.
    for (Pending &p : m_pending)
        if (p.socket == socket) {
            p.answered = true;
            p.since.start();
        }
    const QPointer<QTcpSocket> guard(socket);
    addPendingConnection(socket);
    if (guard && guard->bytesAvailable() > 0)
        Q_EMIT guard->readyRead();
    if (guard && guard->state() == QAbstractSocket::ConnectedState)
        guard->disconnectFromHost();
}

void ConnectionGate::sweep()
{
    for (Pending &p : m_pending) {
        if (!p.socket)
            continue;
        if (!p.answered && p.since.hasExpired(m_limits.headTimeoutMs)) {
            qCDebug(lcWeb) << "request head from" << p.socket->peerAddress().toString() << "timed out";
            answerAndClose(p.socket, plainAnswer(408, "Request Timeout", "Zeitüberschreitung."));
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
