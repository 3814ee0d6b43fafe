#pragma once

// The web output's server: the board as pages, as a JSON snapshot and as a
// live WebSocket feed, read-only. ConnectionGate takes every connection and
// enforces the limits; QHttpServer answers the plain requests; viewers of
// /live get the snapshot, then every change message of the feed. A viewer
// whose unsent data passes `maxViewerBacklog` is closed (1013) and cut.
//
// Paths: "/" (index.html), "/overlay" (overlay.html), "/board.json",
// "/live", and every file in the resource folder ":/web/" under its own
// name. Everything else is 404.
//
// The server reads nothing of the board itself: the feed hands it every
// message with the snapshot after it, so the server may run in a thread of
// its own once it listens (moveToThread takes all of it along).

#include "web/connectiongate.h"
#include "web/fanout.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace oxel {

class WebFeed;

struct WebLimits
{
    GateLimits gate;
    // Unsent bytes past which a viewer is dropped.
    qint64 maxViewerBacklog = 256 * 1024;
};

class WebServer : public QObject
{
    Q_OBJECT

public:
    explicit WebServer(WebFeed &feed, QObject *parent = nullptr);
    WebServer(WebFeed &feed, const WebLimits &limits, QObject *parent = nullptr);
    ~WebServer() override;

    // Port 0 takes any free port. False when the port cannot be opened.
    bool listen(const QHostAddress &address, quint16 port);
    QAbstractSocket::SocketError error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    quint16 port() const;

    // Safe to read from any thread.
    int viewerCount() const { return m_viewerCount; }
    int openConnections() const;
    // The unsent bytes of all viewers together, for watching memory.
    qint64 viewerBacklog() const;

Q_SIGNALS:
    void viewerCountChanged(int viewers);

private:
    void addRoutes();
    void answer(const QByteArray &name, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void takeViewers();
    void broadcast(const QByteArray &change, const QByteArray &snapshot);
    void drop(QWebSocket *viewer, const char *why);
    void countViewers();

    WebLimits m_limits;
    QHttpServer *m_http = nullptr;         // a child, so the server moves to a thread whole
    ConnectionGate *m_gate = nullptr;      // owned by m_http once bound
    QWebSocketServer *m_sockets = nullptr; // a child too
    QByteArray m_snapshot;                 // the board as the last message left it
    struct Viewer
    {
        QWebSocket *socket = nullptr;
        // Its connection: change messages are written here as ready-made
        // frames, the same bytes for every viewer.
        QPointer<QTcpSocket> connection;
    };
    std::vector<Viewer> m_viewers;
    // Sends of one broadcast, by viewer: the descriptor written straight
    // (-1: through the connection's buffer) and what the kernel answered.
    struct Send
    {
        qintptr descriptor = -1;
        qint64 result = 0;
    };
    std::vector<Send> m_sends;
    FanOut m_fanOut;
    std::atomic<int> m_viewerCount{0};
    // Sockets in the WebSocket handshake; each goes to its viewer as a child.
    std::vector<QPointer<QTcpSocket>> m_handshaking;
    // Files of the resource folder by their path ("/app.js").
    QHash<QByteArray, QString> m_files;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorString;
};

} // namespace oxel
