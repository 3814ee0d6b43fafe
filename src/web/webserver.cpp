#include "web/webserver.h"

#include "web/httpheaders.h"
#include "web/webfeed.h"
#include "web/weblog.h"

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

namespace oxel {

namespace {

const QString ResourceFolder = QStringLiteral(":/web");
// What a viewer may send (pings, a stray message) is tiny; anything larger
// closes the viewer instead of being gathered in memory.
constexpr qint64 MaxIncomingMessage = 4 * 1024;
// How long a viewer that was told to close may take before it is cut.
constexpr int CloseGraceMs = 1'000;
constexpr quint16 CloseCodeTryAgainLater = 1013;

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
    for (const auto &[name, value] : SecurityHeaders(request.value("host")))
        responder.writeHeader(name, value);
    for (const auto &[name, value] : a.extra)
        responder.writeHeader(name, value);
    if (request.method() == QHttpServerRequest::Method::Head)
        responder.writeBody("", 0);
    else
        responder.writeBody(a.body);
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
    , m_feed(feed)
    , m_limits(limits)
    , m_http(std::make_unique<QHttpServer>())
    , m_sockets(std::make_unique<QWebSocketServer>(QStringLiteral("oxel"), QWebSocketServer::NonSecureMode))
{
    QDirIterator files(ResourceFolder, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        m_files.insert('/' + QFileInfo(path).fileName().toUtf8(), path);
    }
    addRoutes();

    m_sockets->setMaxPendingConnections(m_limits.gate.maxConnections);
    connect(m_sockets.get(), &QWebSocketServer::newConnection, this, &WebServer::takeViewers);
    connect(&m_feed, &WebFeed::message, this, &WebServer::broadcast);
}

WebServer::~WebServer()
{
    // Viewers first: each one's socket goes with it.
    qDeleteAll(findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly));
    m_viewers.clear();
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
    for (const QWebSocket *viewer : m_viewers)
        total += viewer->bytesToWrite();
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
              m_feed.snapshot(),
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
        for (auto it = m_handshaking.begin(); it != m_handshaking.end();) {
            if (it->isNull()) {
                it = m_handshaking.erase(it);
            } else if ((*it)->peerPort() == viewer->peerPort() &&
                       (*it)->peerAddress() == viewer->peerAddress()) {
                // The viewer uses the socket but does not own it; the
                // socket goes with the viewer (whose destructor is done
                // with it by the time it reports destroyed).
                connect(viewer, &QObject::destroyed, this, [socket = *it] { delete socket.data(); });
                it = m_handshaking.erase(it);
            } else {
                ++it;
            }
        }
        viewer->setMaxAllowedIncomingFrameSize(MaxIncomingMessage);
        viewer->setMaxAllowedIncomingMessageSize(MaxIncomingMessage);
        connect(viewer, &QWebSocket::disconnected, this, [this, viewer] {
            if (std::erase(m_viewers, viewer))
                Q_EMIT viewerCountChanged(viewerCount());
            viewer->deleteLater();
        });
        m_viewers.push_back(viewer);
        viewer->sendTextMessage(QString::fromUtf8(m_feed.snapshot()));
        Q_EMIT viewerCountChanged(viewerCount());
    }
}

void WebServer::broadcast(const QByteArray &json)
{
    if (m_viewers.empty())
        return;
    const QString text = QString::fromUtf8(json);
    const std::vector<QWebSocket *> viewers = m_viewers;
    for (QWebSocket *viewer : viewers) {
        viewer->sendTextMessage(text);
        if (viewer->bytesToWrite() > m_limits.maxViewerBacklog)
            drop(viewer, "fell too far behind");
    }
}

void WebServer::drop(QWebSocket *viewer, const char *why)
{
    qCWarning(lcWeb) << "dropping viewer" << viewer->peerAddress().toString() << viewer->peerPort() << ":"
                     << why;
    std::erase(m_viewers, viewer);
    Q_EMIT viewerCountChanged(viewerCount());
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
