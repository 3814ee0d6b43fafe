#include "web/webserver.h"

#include "platform/core/nativesocket.h"
#include "platform/core/tcpsendprogress.h"
#include "platform/seams/logging.h"
#include "web/boardjson.h"
#include "web/controlchannel.h"
#include "web/httpheaders.h"
#include "web/webfeed.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#endif

namespace oxel {

namespace {

const QString ResourceFolder = QStringLiteral(":/web");
// How long a viewer that was told to close may take before it is cut.
constexpr int CloseGraceMs = 1'000;
// How often viewers are checked for being stuck.
constexpr int SweepMs = 500;
// A viewer's share of the kernel's send buffer: small, so a stalled viewer
// shows up in its own backlog soon instead of in megabytes of buffer.
constexpr int ViewerSendBuffer = 64 * 1024;
// Viewers written by one thread: below this a second thread costs more than
// it saves.
constexpr std::size_t ViewersPerPart = 25;
constexpr std::size_t MaxSendThreads = 4;

// Shown until the pages are built into the program.
const QByteArray PlaceholderPage = "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
                                   "<title>Anzeige</title></head><body><p>Die Anzeige liegt unter "
                                   "<a href=\"/board.json\">/board.json</a> und /live.</p></body></html>\n";

QByteArray contentType(const QString &fileName)
{
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("js"), "text/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("json"), "application/json; charset=utf-8"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
    };
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

// Whether a frame for this connection may go straight to the kernel: only
// where nothing of the connection's own waits to be written, or the order
// of the bytes would change.
bool direct(const QTcpSocket *socket)
{
#if defined(Q_OS_LINUX)
    return socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState;
#else
    Q_UNUSED(socket);
    return false;
#endif
}

// One send to the kernel, never waiting: the bytes it took, or -errno.
qint64 sendNow(qintptr descriptor, const QByteArray &frame)
{
#if defined(Q_OS_LINUX)
    const ssize_t sent =
        ::send(int(descriptor), frame.constData(), size_t(frame.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent >= 0 ? qint64(sent) : -qint64(errno);
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(frame);
    return -EAGAIN;
#endif
}

// What viewers get while nothing changes: small, and ignored by a page but
// for the sign of life.
const QByteArray &heartbeatJson()
{
    static const QByteArray json = "{\"type\":\"heartbeat\"}";
    return json;
}

// Whether a Host field names this computer: 127.0.0.1, localhost or
// [::1], with this server's port or none.
bool isLocalHost(const QByteArray &host, quint16 port)
{
    QByteArray name = host.toLower();
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0 && !name.endsWith(']')) {
        if (name.sliced(colon + 1) != QByteArray::number(port))
            return false;
        name.truncate(colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

// One Server-Sent Event: the message as its data (the feed's JSON holds no
// line break).
QByteArray eventFrame(const QByteArray &json)
{
    return "data: " + json + "\n\n";
}

QByteArray forbidden()
{
    return plainAnswer(403, "Forbidden", "Nicht erlaubt.");
}

QByteArray notFound(const RequestHead &head)
{
    return plainAnswer(404, "Not Found", "Nicht gefunden.", {}, head.method == "HEAD");
}

} // namespace

WebServer::WebServer(WebFeed &feed, QObject *parent)
    : WebServer(feed, WebLimits{}, parent)
{
}

WebServer::WebServer(WebFeed &feed, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_fanOut(MaxSendThreads)
{
    QDirIterator files(ResourceFolder, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        m_files.insert('/' + QFileInfo(path).fileName().toUtf8(), path);
    }
    // Woken on the feed's thread; the take runs on this one. While no viewer
    // watches, the state stays in the slot (merged with those after it)
    // until a request or a viewer takes it: no wake-up a frame for nobody.
    const auto wake = [this] {
        if (m_viewerCount > 0)
            QMetaObject::invokeMethod(this, &WebServer::takeLatest, Qt::QueuedConnection);
    };
    m_consumer = std::make_shared<FeedConsumer>(wake);
    feed.addConsumer(m_consumer);
    // The board as it is now, for the first viewers and requests.
    m_mirror.take(*m_consumer);
    m_sweep = new QTimer(this);
    m_sweep->setInterval(std::min(SweepMs, std::max(m_limits.heartbeatMs / 2, 10)));
    connect(m_sweep, &QTimer::timeout, this, &WebServer::sweep);
}

WebServer::~WebServer()
{
    m_consumer->close();
    // Viewers are told that the server goes; the gate then closes every socket.
    const QByteArray goingAway = closeFrame(WsClose::GoingAway);
    for (const Viewer &viewer : m_viewers) {
        viewer.socket->disconnect(this);
        if (!viewer.events)
            viewer.socket->write(goingAway);
        viewer.socket->flush();
    }
    m_viewers.clear();
    delete m_gate;
}

bool WebServer::listen(const QHostAddress &address, quint16 port)
{
    auto gate = std::make_unique<ConnectionGate>(m_limits.gate, this);
    if (!gate->listen(address, port)) {
        m_error = gate->serverError();
        m_errorString = gate->errorString();
        qCWarning(lcWeb) << "cannot listen on" << address.toString() << port << ":" << m_errorString;
        return false;
    }
    m_gate = gate.release();
    connect(m_gate, &ConnectionGate::request, this, &WebServer::onRequest);
    return true;
}

quint16 WebServer::port() const
{
    return m_gate ? m_gate->serverPort() : 0;
}

int WebServer::openConnections() const
{
    return m_gate ? m_gate->openConnections() : 0;
}

void WebServer::onRequest(QTcpSocket *socket, const RequestHead &head)
{
    if (m_limits.localHostsOnly && !(head.host.isEmpty() && !head.http11) &&
        !isLocalHost(head.host, port())) {
        qCDebug(lcWeb) << "refused a request for host" << head.host;
        m_gate->answer(socket, forbidden());
        return;
    }
    if (m_control && ControlApi::handles(head.path) && !head.webSocketUpgrade) {
        const ControlAnswer a =
            m_control->answer({head.method, head.path, head.host, head.origin, head.authorization, head.body,
                               socket->peerAddress().toString()},
                              m_limits.allowedOrigins);
        m_gate->answer(socket, httpAnswer(a.status, a.reason, a.type, a.body, "no-store", head.host,
                                          a.headers, head.method == "HEAD"));
        return;
    }
    // A request may come before the wake-up of a state the feed has put:
    // what it is given starts from the newest state (the viewers already
    // here get that state's change first, so they stay in step).
    if (head.path == "/board.json" || head.path == "/live" || head.path == "/events")
        takeLatest();
    if (head.path == "/events" && !head.webSocketUpgrade) {
        takeEventsViewer(socket, head);
        return;
    }
    if (head.webSocketUpgrade) {
        if (head.path != "/live")
            m_gate->answer(socket, notFound(head));
        else
            takeViewer(socket, head);
        return;
    }
    answer(socket, head);
}

// Exact paths only: each one is its bytes, still percent-encoded.
void WebServer::answer(QTcpSocket *socket, const RequestHead &head)
{
    const bool headOnly = head.method == "HEAD";
    const auto reply = [&](const QByteArray &type, const QByteArray &body, const QByteArray &cache,
                           const HeaderList &extra = {}) {
        m_gate->answer(socket, httpAnswer(200, "OK", type, body, cache, head.host, extra, headOnly));
    };
    const QByteArray &path = head.path;
    if (path == "/board.json") {
        // Public and read-only: any page (a results system's) may read it.
        reply("application/json; charset=utf-8", m_mirror.snapshot(), "no-store",
              {{"Access-Control-Allow-Origin", "*"}});
        return;
    }
    if (path == "/live") {
        m_gate->answer(socket,
                       httpAnswer(426, "Upgrade Required", "text/plain; charset=utf-8",
                                  "Nur als WebSocket.\n", "no-store", head.host,
                                  {{"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"}}, headOnly));
        return;
    }
    const QByteArray file = path == "/" ? "/index.html" : path == "/overlay" ? "/overlay.html" : path;
    const auto found = m_files.constFind(file);
    if (found == m_files.cend()) {
        if (file == "/index.html")
            reply("text/html; charset=utf-8", PlaceholderPage, "no-cache");
        else
            m_gate->answer(socket, notFound(head));
        return;
    }
    QFile resource(*found);
    if (!resource.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb) << "cannot read" << *found << ":" << resource.errorString();
        m_gate->answer(socket, notFound(head));
        return;
    }
    reply(contentType(*found), resource.readAll(), "no-cache");
}

// The WebSocket handshake (RFC 6455, section 4.2), then the snapshot: from
// here on the connection is a viewer until either side closes it.
void WebServer::takeViewer(QTcpSocket *socket, const RequestHead &head)
{
    if (head.method != "GET" || !head.http11 || !isWebSocketKey(head.webSocketKey)) {
        m_gate->answer(socket, plainAnswer(400, "Bad Request", "Fehlerhafte Anfrage."));
        return;
    }
    if (!originAllowed(head)) {
        qCDebug(lcWeb) << "refused a viewer from origin" << head.origin;
        m_gate->answer(socket, forbidden());
        return;
    }
    if (!m_gate->canKeep()) {
        m_gate->answer(socket, ConnectionGate::refusal());
        return;
    }
    if (head.webSocketVersion != "13") {
        m_gate->answer(socket, plainAnswer(426, "Upgrade Required", "Nur WebSocket-Version 13.",
                                           {{"Sec-WebSocket-Version", "13"}}));
        return;
    }
    m_gate->keep(socket);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBuffer);
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  webSocketAccept(head.webSocketKey) + "\r\n\r\n" + textFrame(m_mirror.snapshot()));
    socket->flush();
    addViewer(socket, false);
}

// The feed for clients and proxies that speak no WebSocket: the same
// messages as events of a stream that stays open, on the same origin
// rules as /live. HEAD gets the head alone.
void WebServer::takeEventsViewer(QTcpSocket *socket, const RequestHead &head)
{
    if (!originAllowed(head)) {
        qCDebug(lcWeb) << "refused an events viewer from origin" << head.origin;
        m_gate->answer(socket, forbidden());
        return;
    }
    if (head.method == "HEAD") {
        m_gate->answer(socket, eventsHead(head));
        return;
    }
    if (!m_gate->canKeep()) {
        m_gate->answer(socket, ConnectionGate::refusal());
        return;
    }
    m_gate->keep(socket);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBuffer);
    socket->write(eventsHead(head) + eventFrame(m_mirror.snapshot()));
    socket->flush();
    addViewer(socket, true);
}

// A page elsewhere must not read the feed through the visitor's browser:
// only the server's own pages, tools that send no Origin, and origins the
// settings list.
bool WebServer::originAllowed(const RequestHead &head) const
{
    return head.origin.isEmpty() || head.origin.compare("http://" + head.host, Qt::CaseInsensitive) == 0 ||
           m_limits.allowedOrigins.contains(head.origin);
}

// The answer's head of /events. A listed origin of another page is told
// that it may read the stream (a browser hides it from the page otherwise).
QByteArray WebServer::eventsHead(const RequestHead &head) const
{
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                     "Cache-Control: no-store\r\nConnection: close\r\nX-Accel-Buffering: no\r\n";
    for (const auto &[name, value] : securityHeaders(head.host))
        out += name + ": " + value + "\r\n";
    if (m_limits.allowedOrigins.contains(head.origin))
        out += "Access-Control-Allow-Origin: " + head.origin + "\r\nVary: Origin\r\n";
    return out + "\r\n";
}

void WebServer::addViewer(QTcpSocket *socket, bool events)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFromViewer(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forgetViewer(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { written(socket); });
    m_viewers.emplace_back();
    Viewer &viewer = m_viewers.back();
    viewer.socket = socket;
    viewer.events = events;
    viewer.answered.start();
    viewer.ackedSince.start();
    ++m_viewersTaken;
    if (!m_lastSent.isValid())
        m_lastSent.start();
    if (socket->bytesToWrite() > 0)
        viewer.waiting.start();
    if (!m_sweep->isActive())
        m_sweep->start();
    countViewers();
    // A state put while the count still said nobody watched woke no one.
    if (m_consumer->holdsState())
        takeLatest();
    if (socket->bytesAvailable() > 0)
        readFromViewer(socket);
}

// What a viewer sends: pings are answered, a close is returned, messages
// are read and dropped; what breaks the protocol closes the viewer.
void WebServer::readFromViewer(QTcpSocket *socket)
{
    Viewer *const it = viewerOf(socket);
    if (!it || it->events) {
        socket->readAll(); // closing: nothing it says matters any more
        return;
    }
    it->incoming += socket->readAll();
    readMessages(*it);
}

void WebServer::readMessages(Viewer &viewer)
{
    using K = ClientMessages::Event::Kind;
    QTcpSocket *const socket = viewer.socket;
    qsizetype used = 0;
    for (;;) {
        ClientMessages::Event event = viewer.messages.read(QByteArrayView(viewer.incoming).sliced(used));
        used += event.length;
        switch (event.kind) {
        case K::Incomplete: viewer.incoming.remove(0, used); return;
        case K::Message: break;
        case K::Ping:
            socket->write(serverFrame(WsOpcode::Pong, event.payload));
            socket->flush(); // or the next message finds it waiting and skips the viewer
            break;
        case K::Pong:
            // Only the answer to this server's ping shows that the viewer
            // read what came before it.
            if (viewer.pingSent.isValid() && event.payload == QByteArray::number(viewer.ping)) {
                viewer.pingSent.invalidate();
                viewer.answered.start();
            }
            break;
        case K::Close:
            // The client's code goes back as the answer.
            close(socket, event.code, {});
            return;
        case K::Fail:
            qCDebug(lcWeb) << "viewer" << socket->peerAddress().toString() << socket->peerPort()
                           << "broke the protocol:" << event.code;
            close(socket, event.code,
                  event.code == WsClose::TooBig    ? QByteArray("zu groß")
                  : event.code == WsClose::NotUtf8 ? QByteArray("kein UTF-8")
                                                   : QByteArray("Protokollfehler"));
            return;
        }
    }
}

// The feed's newest state: the changes since the last one taken, merged
// into one message however many states went by, built only when there is
// a viewer to get it.
void WebServer::takeLatest()
{
    const std::optional<FeedMirror::Update> update = m_mirror.take(*m_consumer);
    if (!update)
        return;
    m_catchUpFrame.clear();
    m_catchUpEvent.clear();
    m_superseded += quint64(update->superseded);
    if (m_viewers.empty()) {
        // Viewers to come start from the snapshot.
        m_mirror.forgetChanges();
        return;
    }
    broadcast(m_mirror.change());
}

// The message is framed once and the same bytes go to every viewer that
// has nothing waiting, each written out at once rather than at the next
// turn of the event loop; a viewer with data still waiting skips it and is
// marked behind (written() brings it up to date). Where a socket has
// nothing waiting, the frame goes straight to the kernel, which spares the
// socket's buffer copy and its write notifier; those sends run in parts on
// several threads while this thread waits for them (each socket's
// descriptor is read here first, and no Qt object is touched there), so
// the last of many viewers gets the frame about as soon as the first.
// Whatever the kernel does not take at once is left to the socket's
// buffer, on this thread.
void WebServer::broadcast(const QByteArray &json, bool heartbeat)
{
    m_lastSent.start();
    if (m_viewers.empty())
        return;
    const QByteArray frame = textFrame(json);
    QByteArray event; // made once, when an events viewer needs it
    // A copy: a write that fails can end a viewer, and with it its entry,
    // while this loop runs.
    std::vector<QTcpSocket *> sockets;
    sockets.reserve(m_viewers.size());
    for (Viewer &viewer : m_viewers) {
        if (viewer.socket->bytesToWrite() > 0)
            viewer.behind = viewer.behind || !heartbeat;
        else
            sockets.push_back(viewer.socket);
    }

    m_sends.clear();
    std::size_t directCount = 0;
    for (QTcpSocket *socket : sockets) {
        const bool straight = direct(socket);
        const QByteArray *bytes = &frame;
        if (viewerOf(socket)->events) {
            if (event.isEmpty())
                event = eventFrame(json);
            bytes = &event;
        }
        m_sends.push_back({straight ? socket->socketDescriptor() : -1, bytes, 0});
        directCount += straight;
    }
    if (directCount > 0) {
        const std::size_t parts = (directCount + ViewersPerPart - 1) / ViewersPerPart;
        m_fanOut.run(parts, [this](std::size_t part, std::size_t parts) {
            const std::size_t begin = m_sends.size() * part / parts;
            const std::size_t end = m_sends.size() * (part + 1) / parts;
            for (std::size_t i = begin; i < end; ++i)
                if (m_sends[i].descriptor >= 0)
                    m_sends[i].result = sendNow(m_sends[i].descriptor, *m_sends[i].frame);
        });
    }

    for (std::size_t i = 0; i < sockets.size(); ++i) {
        QTcpSocket *socket = sockets[i];
        const Send &send = m_sends[i];
        const QByteArray &bytes = *send.frame;
        if (send.descriptor >= 0) {
            if (send.result == bytes.size())
                continue;
            if (send.result > 0)
                socket->write(bytes.constData() + send.result, bytes.size() - send.result);
            else if (send.result == -EAGAIN || send.result == -EWOULDBLOCK)
                socket->write(bytes);
            // Any other failure the socket reports itself when it next reads.
        } else {
            socket->write(bytes);
            socket->flush();
        }
        if (Viewer *viewer = viewerOf(socket);
            viewer && socket->bytesToWrite() > 0 && !viewer->waiting.isValid())
            viewer->waiting.start();
    }
    countBacklog();
    holdTotalBacklog();
}

// A viewer's socket handed data to the kernel: the clock of a stuck viewer
// starts again, and one that was behind gets the board as it is now.
void WebServer::written(QTcpSocket *socket)
{
    Viewer *viewer = viewerOf(socket);
    if (!viewer)
        return;
    if (socket->bytesToWrite() > 0) {
        viewer->waiting.start();
        return;
    }
    viewer->waiting.invalidate();
    if (viewer->behind) {
        viewer->behind = false;
        socket->write(catchUpFrame(viewer->events));
        viewer->waiting.start();
    }
    countBacklog();
    holdTotalBacklog();
}

// Past the bound for all viewers together, the viewers furthest behind go.
void WebServer::holdTotalBacklog()
{
    while (m_backlog > m_limits.maxTotalBacklog) {
        const auto furthest =
            std::max_element(m_viewers.begin(), m_viewers.end(), [](const Viewer &a, const Viewer &b) {
                return a.socket->bytesToWrite() < b.socket->bytesToWrite();
            });
        qCWarning(lcWeb) << "dropping viewer" << furthest->socket->peerAddress().toString()
                         << furthest->socket->peerPort() << ": viewers hold too much unsent";
        close(furthest->socket, WsClose::TryAgainLater, "zu weit zurück");
    }
}

void WebServer::sweep()
{
    std::vector<QTcpSocket *> stuck;
    for (Viewer &viewer : m_viewers)
        if (isStuck(viewer))
            stuck.push_back(viewer.socket);
    for (QTcpSocket *socket : stuck) {
        qCWarning(lcWeb) << "dropping viewer" << socket->peerAddress().toString() << socket->peerPort()
                         << ": takes nothing";
        // Where the system still holds bytes the viewer has not taken, the
        // close could not reach it either: a reset ends it at once, where
        // the system would go on offering it the rest for minutes.
        if (const std::optional<TcpSendProgress> progress = tcpSendProgress(socket->socketDescriptor());
            progress && progress->unacked > 0)
            resetOnClose(socket->socketDescriptor());
        close(socket, WsClose::TryAgainLater, "zu weit zurück");
    }
    if (m_viewers.empty()) {
        m_sweep->stop();
        return;
    }
    if (m_lastSent.hasExpired(m_limits.heartbeatMs))
        broadcast(heartbeatJson(), true);
}

// Whether a viewer reads nothing: data waits here untaken, or a ping of a
// WebSocket viewer goes unanswered (it reads nothing even where the system
// still takes everything for it), or the system holds data that the
// viewer's side does not acknowledge. Pings are sent from here.
bool WebServer::isStuck(Viewer &viewer)
{
    QTcpSocket *const socket = viewer.socket;
    if ((viewer.waiting.isValid() && viewer.waiting.hasExpired(m_limits.stuckViewerMs)) ||
        socket->bytesToWrite() > m_limits.maxViewerBacklog)
        return true;
    if (!viewer.events) {
        if (viewer.pingSent.isValid())
            return viewer.pingSent.hasExpired(m_limits.stuckViewerMs);
        if (viewer.answered.hasExpired(m_limits.pingMs)) {
            viewer.ping += 1;
            socket->write(serverFrame(WsOpcode::Ping, QByteArray::number(viewer.ping)));
            socket->flush(); // before the next message, which goes straight when nothing waits
            viewer.pingSent.start();
        }
        return false;
    }
    const std::optional<TcpSendProgress> progress = tcpSendProgress(socket->socketDescriptor());
    if (!progress || progress->acked != viewer.acked || progress->unacked == 0) {
        viewer.acked = progress ? progress->acked : 0;
        viewer.ackedSince.start();
        return false;
    }
    return viewer.ackedSince.hasExpired(m_limits.stuckViewerMs);
}

WebServer::Viewer *WebServer::viewerOf(QTcpSocket *socket)
{
    const auto it = std::find_if(m_viewers.begin(), m_viewers.end(),
                                 [socket](const Viewer &v) { return v.socket == socket; });
    return it == m_viewers.end() ? nullptr : &*it;
}

const QByteArray &WebServer::catchUpFrame(bool events)
{
    QByteArray &frame = events ? m_catchUpEvent : m_catchUpFrame;
    if (frame.isEmpty())
        frame = events ? eventFrame(m_mirror.catchUp()) : textFrame(m_mirror.catchUp());
    return frame;
}

// Ends a viewer: the close frame waits behind what the viewer has not
// taken; if it does not take it soon, the connection is cut.
void WebServer::close(QTcpSocket *socket, quint16 code, const QByteArray &reason)
{
    const Viewer *viewer = viewerOf(socket);
    const bool events = viewer && viewer->events;
    forgetViewer(socket);
    if (!events)
        socket->write(closeFrame(code, reason));
    socket->disconnectFromHost();
    QTimer::singleShot(CloseGraceMs, socket, [socket] { socket->abort(); });
}

void WebServer::forgetViewer(QTcpSocket *socket)
{
    if (std::erase_if(m_viewers, [socket](const Viewer &v) { return v.socket == socket; })) {
        countViewers();
        countBacklog();
    }
}

void WebServer::countViewers()
{
    m_viewerCount = int(m_viewers.size());
    Q_EMIT viewerCountChanged(m_viewerCount);
}

void WebServer::countBacklog()
{
    qint64 total = 0;
    for (const Viewer &viewer : m_viewers)
        total += viewer.socket->bytesToWrite();
    m_backlog = total;
}

} // namespace oxel
