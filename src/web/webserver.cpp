#include "web/webserver.h"

#include "platform/seams/logging.h"
#include "web/httpheaders.h"
#include "web/webfeed.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cerrno>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#endif

namespace oxel {

namespace {

const QString ResourceFolder = QStringLiteral(":/web");
// What a viewer may send (pings, a stray message) is tiny; anything larger
// closes the viewer instead of being gathered in memory.
constexpr qint64 MaxIncomingMessage = 4 * 1024;
// How long a viewer that was told to close may take before it is cut.
constexpr int CloseGraceMs = 1'000;
constexpr quint16 CloseCodeTryAgainLater = 1013;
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

struct Answer
{
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray type;
    QByteArray body;
    QByteArray cache = "no-cache";
    HeaderList extra;
};

void send(QHttpServerResponder &&responder, const QHttpServerRequest &request, const Answer &a)
{
    responder.writeStatusLine(a.status);
    responder.writeHeader("Content-Type", a.type);
    responder.writeHeader("Content-Length", QByteArray::number(a.body.size()));
    responder.writeHeader("Cache-Control", a.cache);
    responder.writeHeader("Connection", "close");
    for (const auto &[name, value] : securityHeaders(request.value("host")))
        responder.writeHeader(name, value);
    for (const auto &[name, value] : a.extra)
        responder.writeHeader(name, value);
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody("", 0);
    else
        responder.writeBody(a.body);
}

// One unmasked, unfragmented WebSocket text frame (a server's frames are
// never masked).
QByteArray textFrame(const QByteArray &utf8)
{
    QByteArray frame;
    const qsizetype n = utf8.size();
    frame.reserve(n + 10);
    frame += char(0x81); // FIN, text
    if (n < 126) {
        frame += char(n);
    } else if (n < 65536) {
        frame += char(126);
        frame += char(n >> 8);
        frame += char(n & 0xff);
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((quint64(n) >> shift) & 0xff);
    }
    frame += utf8;
    return frame;
}

// Whether a frame for this connection may go straight to the kernel: only
// where nothing of the connection's own waits to be written, or the order
// of the bytes would change.
bool direct(const QTcpSocket *connection)
{
#if defined(Q_OS_LINUX)
    return connection && connection->bytesToWrite() == 0 &&
           connection->state() == QAbstractSocket::ConnectedState;
#else
    Q_UNUSED(connection);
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

Answer notFound()
{
    return {QHttpServerResponder::StatusCode::NotFound,
            "text/plain; charset=utf-8",
            "Nicht gefunden.\n",
            "no-store",
            {}};
}

} // namespace

WebServer::WebServer(WebFeed &feed, QObject *parent)
    : WebServer(feed, WebLimits{}, parent)
{
}

WebServer::WebServer(WebFeed &feed, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_http(new QHttpServer(this))
    , m_sockets(new QWebSocketServer(QStringLiteral("oxel"), QWebSocketServer::NonSecureMode, this))
    , m_snapshot(feed.snapshot())
    , m_fanOut(MaxSendThreads)
{
    QDirIterator files(ResourceFolder, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        m_files.insert('/' + QFileInfo(path).fileName().toUtf8(), path);
    }
    addRoutes();

    m_sockets->setMaxPendingConnections(m_limits.gate.maxConnections);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &WebServer::takeViewers);
    // Queued when the server runs in a thread of its own.
    connect(&feed, &WebFeed::message, this, &WebServer::broadcast);
}

WebServer::~WebServer()
{
    // Viewers first: each one's socket goes with it.
    m_viewers.clear();
    qDeleteAll(findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly));
}

bool WebServer::listen(const QHostAddress &address, quint16 port)
{
    auto gate = std::make_unique<ConnectionGate>(m_limits.gate);
    if (!gate->listen(address, port)) {
        m_error = gate->serverError();
        m_errorString = gate->errorString();
        qCWarning(lcWeb) << "cannot listen on" << address.toString() << port << ":" << m_errorString;
        return false;
    }
    m_gate = gate.release();
    connect(m_gate, &ConnectionGate::webSocketRequest, this, [this](QTcpSocket *socket) {
        m_handshaking.emplace_back(socket);
        m_sockets->handleConnection(socket);
    });
    m_http->bind(m_gate);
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

qint64 WebServer::viewerBacklog() const
{
    qint64 total = 0;
    for (const Viewer &viewer : m_viewers)
        total += viewer.socket->bytesToWrite();
    return total;
}

// Exact paths only: each route's pattern is its path with every character
// taken literally.
void WebServer::addRoutes()
{
    const auto methods = QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Head;
    QList<QByteArray> paths = {"/", "/overlay", "/board.json", "/live"};
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        if (!paths.contains(it.key()))
            paths.append(it.key());
    for (const QByteArray &path : paths) {
        m_http->route(QRegularExpression::escape(QString::fromUtf8(path)), methods,
                      [this, path](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                          answer(path, request, std::move(responder));
                      });
    }
    m_http->setMissingHandler([](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        send(std::move(responder), request, notFound());
    });
}

void WebServer::answer(const QByteArray &path, const QHttpServerRequest &request,
                       QHttpServerResponder &&responder)
{
    if (path == "/board.json") {
        send(std::move(responder), request,
             {QHttpServerResponder::StatusCode::Ok,
              "application/json; charset=utf-8",
              m_snapshot,
              "no-store",
              {}});
        return;
    }
    if (path == "/live") {
        send(std::move(responder), request,
             {QHttpServerResponder::StatusCode::UpgradeRequired,
              "text/plain; charset=utf-8",
              "Nur als WebSocket.\n",
              "no-store",
              {{"Upgrade", "websocket"}}});
        return;
    }
    const QByteArray file = path == "/" ? "/index.html" : path == "/overlay" ? "/overlay.html" : path;
    const auto found = m_files.constFind(file);
    if (found == m_files.cend()) {
        if (file == "/index.html")
            send(std::move(responder), request,
                 {QHttpServerResponder::StatusCode::Ok,
                  "text/html; charset=utf-8",
                  PlaceholderPage,
                  "no-cache",
                  {}});
        else
            send(std::move(responder), request, notFound());
        return;
    }
    QFile resource(*found);
    if (!resource.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb) << "cannot read" << *found << ":" << resource.errorString();
        send(std::move(responder), request, notFound());
        return;
    }
    send(std::move(responder), request,
         {QHttpServerResponder::StatusCode::Ok, contentType(*found), resource.readAll(), "no-cache", {}});
}

void WebServer::takeViewers()
{
    while (QWebSocket *viewer = m_sockets->nextPendingConnection()) {
        viewer->setParent(this);
        QPointer<QTcpSocket> connection;
        for (auto it = m_handshaking.begin(); it != m_handshaking.end();) {
            if (it->isNull()) {
                it = m_handshaking.erase(it);
            } else if ((*it)->peerPort() == viewer->peerPort() &&
                       (*it)->peerAddress() == viewer->peerAddress()) {
                connection = *it;
                it = m_handshaking.erase(it);
            } else {
                ++it;
            }
        }
        // The viewer uses its connection but does not own it; the connection
        // goes with the viewer (whose destructor is done with it by the time
        // it reports destroyed).
        connect(viewer, &QObject::destroyed, this, [connection] { delete connection.data(); });
        viewer->setMaxAllowedIncomingFrameSize(MaxIncomingMessage);
        viewer->setMaxAllowedIncomingMessageSize(MaxIncomingMessage);
        connect(viewer, &QWebSocket::disconnected, this, [this, viewer] {
            if (std::erase_if(m_viewers, [viewer](const Viewer &v) { return v.socket == viewer; }))
                countViewers();
            viewer->deleteLater();
        });
        m_viewers.push_back({viewer, connection});
        viewer->sendTextMessage(QString::fromUtf8(m_snapshot));
        countViewers();
    }
}

// The message is framed once and the same bytes go to every viewer, each
// written out at once rather than at the next turn of the event loop. Where
// a connection has nothing of its own waiting, the frame goes straight to
// the kernel, which spares the socket's buffer copy and its write notifier;
// those sends run in parts on several threads, so the last of many viewers
// gets the frame about as soon as the first. Whatever the kernel does not
// take at once is left to the connection's buffer, on this thread.
void WebServer::broadcast(const QByteArray &json, const QByteArray &snapshot)
{
    m_snapshot = snapshot;
    if (m_viewers.empty())
        return;
    const QByteArray frame = textFrame(json);
    // A copy: a write that fails can end a viewer, and with it its entry,
    // while this loop runs.
    const std::vector<Viewer> viewers = m_viewers;

    m_sends.clear();
    for (const Viewer &viewer : viewers)
        m_sends.push_back({direct(viewer.connection) ? viewer.connection->socketDescriptor() : -1, 0});
    std::size_t directCount = 0;
    for (const Send &send : m_sends)
        directCount += send.descriptor >= 0;
    if (directCount > 0) {
        const std::size_t parts = (directCount + ViewersPerPart - 1) / ViewersPerPart;
        m_fanOut.run(parts, [this, &frame](std::size_t part, std::size_t parts) {
            const std::size_t begin = m_sends.size() * part / parts;
            const std::size_t end = m_sends.size() * (part + 1) / parts;
            for (std::size_t i = begin; i < end; ++i)
                if (m_sends[i].descriptor >= 0)
                    m_sends[i].result = sendNow(m_sends[i].descriptor, frame);
        });
    }

    QString text; // only for a viewer whose connection is unknown
    std::vector<QWebSocket *> behind;
    for (std::size_t i = 0; i < viewers.size(); ++i) {
        const Viewer &viewer = viewers[i];
        const Send &send = m_sends[i];
        if (send.descriptor >= 0) {
            if (send.result == frame.size())
                continue;
            if (!viewer.connection)
                continue;
            if (send.result > 0)
                viewer.connection->write(frame.constData() + send.result, frame.size() - send.result);
            else if (send.result == -EAGAIN || send.result == -EWOULDBLOCK)
                viewer.connection->write(frame);
            // Any other failure the socket reports itself when it next reads.
        } else if (viewer.connection) {
            viewer.connection->write(frame);
            viewer.connection->flush();
        } else {
            if (text.isNull())
                text = QString::fromUtf8(json);
            viewer.socket->sendTextMessage(text);
        }
        if (viewer.socket->bytesToWrite() > m_limits.maxViewerBacklog)
            behind.push_back(viewer.socket);
    }
    for (QWebSocket *viewer : behind)
        drop(viewer, "fell too far behind");
}

void WebServer::countViewers()
{
    m_viewerCount = int(m_viewers.size());
    Q_EMIT viewerCountChanged(m_viewerCount);
}

void WebServer::drop(QWebSocket *viewer, const char *why)
{
    qCWarning(lcWeb) << "dropping viewer" << viewer->peerAddress().toString() << viewer->peerPort() << ":"
                     << why;
    std::erase_if(m_viewers, [viewer](const Viewer &v) { return v.socket == viewer; });
    countViewers();
    // The close frame waits behind what the viewer has not taken; if it
    // does not take it soon, the connection is cut.
    viewer->close(QWebSocketProtocol::CloseCode(CloseCodeTryAgainLater), QStringLiteral("zu weit zurück"));
    const QPointer<QWebSocket> guard(viewer);
    QTimer::singleShot(CloseGraceMs, this, [guard] {
        if (guard)
            guard->abort();
    });
}

} // namespace oxel
