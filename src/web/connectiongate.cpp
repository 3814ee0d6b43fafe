/*
 * Accepts the web feed's TCP connections and guards them with limits on number and time. A new
 * socket is either refused with a short answer or waits as pending until its request head is
 * complete, which is then handed on through the request signal. Whoever receives that signal ends
 * the wait by answering, after which the connection closes, or by keeping the socket open as a
 * viewer. A timer sweeps the pending sockets and enforces the deadlines for the head and for the
 * answer.
 */
#include "web/connectiongate.h"

#include "platform/core/nativesocket.h"
#include "platform/seams/logging.h"
#include "web/httpheaders.h"

#include <QTcpSocket>

#include <algorithm>

namespace oxel {

namespace {

// How long a refused connection may take to read its refusal.
constexpr int RefusalLingerMs = 2'000;

// The error page for a head that cannot be served. Incomplete and Ok are not errors and give empty
// bytes, so callers sort those out first.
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

// Drops the entries whose socket has been destroyed; the lists are not told when that happens,
// they only find the entry null.
template <typename List> void prune(List &list)
{
    std::erase_if(list, [](const auto &s) { return s.isNull(); });
}

} // namespace

ConnectionGate::ConnectionGate(const GateLimits &limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{
    // A deadline is noticed at the next sweep, so it can run over by about a quarter of a second.
    m_sweep.setInterval(250);
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGate::sweep);
}

ConnectionGate::~ConnectionGate()
{
    // The sockets go before the gate's own members: their last signals
    // must not reach a gate that is half gone.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    // Includes the handler from refuse() that counts m_refusing down when a socket is destroyed.
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
    qDeleteAll(sockets);
}

// Kept viewers are included, refused connections are not: those never enter m_accepted.
int ConnectionGate::openConnections() const
{
    return int(
        std::count_if(m_accepted.begin(), m_accepted.end(), [](const auto &s) { return !s.isNull(); }));
}

// keep() does not check this limit itself, so ask here before calling it.
bool ConnectionGate::canKeep() const
{
    const auto kept = std::count_if(m_kept.begin(), m_kept.end(), [](const auto &s) { return !s.isNull(); });
    return kept < m_limits.maxViewers;
}

bool ConnectionGate::admits(const QHostAddress &peer) const
{
    // Takes the plain list size, which is right only because incomingConnection() prunes the list
    // just before.
    if (int(m_accepted.size()) >= m_limits.maxConnections)
        return false;
    // Sockets already answered but not yet gone count here too, as they stay pending until they
    // close.
    const auto heads =
        std::count_if(m_pending.begin(), m_pending.end(), [](const Pending &p) { return p.socket; });
    if (heads >= m_limits.maxHeads)
        return false;
    int fromPeer = 0;
    // The tolerant comparison treats an IPv4 client and its IPv4-mapped IPv6 form as one. The new
    // socket is not in the list yet: with a limit of 4, the fourth connection finds 3 and passes,
    // the fifth finds 4 and is refused.
    for (const auto &socket : m_accepted)
        fromPeer += socket && socket->peerAddress().isEqual(peer, QHostAddress::TolerantConversion);
    return fromPeer < m_limits.maxPerClient;
}

// Replaces QTcpServer's own handling and does not queue the socket, so nextPendingConnection()
// yields nothing; users get sockets from the request signal.
void ConnectionGate::incomingConnection(qintptr descriptor)
{
    prune(m_accepted);
    prune(m_kept);
    std::erase_if(m_pending, [](const Pending &p) { return p.socket.isNull(); });
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcWeb) << "cannot take a connection:" << socket->errorString();
        delete socket;
        // The socket did not take the descriptor over, so deleting it does not close the
        // connection; that has to happen here.
        closeNativeSocket(descriptor);
        return;
    }
    if (!admits(socket->peerAddress())) {
        refuse(socket);
        return;
    }
    m_accepted.emplace_back(socket);
    // Nothing past the head limit is read off the kernel's buffer meanwhile.
    socket->setReadBufferSize(m_limits.head.maxBytes + 1);
    // The clock for the head starts at acceptance, so a client that sends nothing runs into it as
    // well.
    m_pending.push_back({socket, {}, false});
    m_pending.back().since.start();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!m_sweep.isActive())
        m_sweep.start();
}

QByteArray ConnectionGate::refusal()
{
    return plainAnswer(503, "Service Unavailable", "Zu viele Verbindungen, bitte später erneut versuchen.",
                       {{"Retry-After", "10"}});
}

void ConnectionGate::refuse(QTcpSocket *socket)
{
    // Even refusals are limited: past this number the connection is cut without an answer.
    if (m_refusing >= m_limits.maxRefusing) {
        socket->abort();
        delete socket;
        return;
    }
    qCDebug(lcWeb) << "refused a connection from" << socket->peerAddress().toString();
    ++m_refusing;
    // Tied to destruction because a refused socket can go in two ways, by the client closing or by
    // the timer below. Either way it is counted down exactly once.
    connect(socket, &QObject::destroyed, this, [this] { --m_refusing; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    finish(socket, refusal());
    QTimer::singleShot(RefusalLingerMs, socket, &QObject::deleteLater);
}

void ConnectionGate::readHead(QTcpSocket *socket)
{
    // Peeking leaves the bytes in place, so every readyRead parses the head again from its start.
    // The one byte past the limit tells a head that is too long from one that just fits.
    const RequestHead head = readRequestHead(socket->peek(m_limits.head.maxBytes + 1), m_limits.head);
    switch (head.verdict) {
    case RequestHead::Verdict::Incomplete: return;
    case RequestHead::Verdict::Ok:
        // HTTP/1.1 names exactly one host; 1.0 at most one.
        if (head.hostFields > 1 || (head.http11 && head.hostFields == 0)) {
            answer(socket, answerFor(RequestHead::Verdict::BadRequest));
            return;
        }
        // A body (the control API's) comes whole within the head's time.
        if (socket->bytesAvailable() < head.length + head.bodyLength)
            return;
        // Done before the signal goes out, so that later bytes cannot raise a second request on
        // this socket.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // Requests pipelined behind this one stay unread: the connection
        // closes after the first answer, which says so.
        socket->read(head.length);
        if (head.bodyLength > 0) {
            RequestHead withBody = head;
            withBody.body = socket->read(head.bodyLength);
            Q_EMIT request(socket, withBody);
            return;
        }
        // The socket is still pending and unanswered at this point. If the receiver neither
        // answers nor keeps it before the head's deadline, sweep() answers it with 408.
        Q_EMIT request(socket, head);
        return;
    default: answer(socket, answerFor(head.verdict)); return;
    }
}

void ConnectionGate::answer(QTcpSocket *socket, const QByteArray &bytes)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    finish(socket, bytes);
    for (Pending &p : m_pending)
        if (p.socket == socket) {
            // Switches the entry from the head's deadline to the answer's and starts its clock
            // anew.
            p.answered = true;
            p.since.start();
        }
}

// The answer, then the end of the stream once it is all sent; whatever the
// client still sends is read and dropped until it closes.
void ConnectionGate::finish(QTcpSocket *socket, const QByteArray &bytes)
{
    // Zero lifts the limit on the read buffer.
    socket->setReadBufferSize(0);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    // Ends only the sending side. Closing outright while client bytes are still unread can make
    // TCP reset the connection, and the client could lose the answer.
    const auto endIfSent = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            shutdownNativeSending(socket->socketDescriptor());
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, endIfSent);
    socket->write(bytes);
    socket->flush();
    // Covers the case that flush() has already sent everything.
    endIfSent();
    // Drops what was buffered before; readyRead reports only new data.
    socket->readAll();
}

// Takes the socket out of the sweep's reach, so no deadline applies any more. It stays in
// m_accepted and still counts towards the total and its client's share.
void ConnectionGate::keep(QTcpSocket *socket)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    forget(socket);
    m_kept.emplace_back(socket);
    socket->setReadBufferSize(0);
}

void ConnectionGate::sweep()
{
    // Neither branch removes entries while the loop runs: answer() only marks its entry, and an
    // aborted socket is deleted later, from the event loop, and dropped by a following sweep.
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
    // incomingConnection() starts the timer again with the next accepted socket.
    if (m_pending.empty())
        m_sweep.stop();
}

void ConnectionGate::forget(QTcpSocket *socket)
{
    std::erase_if(m_pending, [socket](const Pending &p) { return p.socket == socket; });
}

} // namespace oxel
