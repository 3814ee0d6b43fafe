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

#include "web/connectiongate.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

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

    int viewerCount() const { return int(m_viewers.size()); }
    int openConnections() const;
    // The unsent bytes of all viewers together, for watching memory.
    qint64 viewerBacklog() const;

Q_SIGNALS:
    void viewerCountChanged(int viewers);

private:
    void addRoutes();
    void answer(const QByteArray &name, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void takeViewers();
    void broadcast(const QByteArray &json);
    void drop(QWebSocket *viewer, const char *why);

    WebFeed &m_feed;
    WebLimits m_limits;
    std::unique_ptr<QHttpServer> m_http;
    ConnectionGate *m_gate = nullptr; // owned by m_http once bound
    std::unique_ptr<QWebSocketServer> m_sockets;
    std::vector<QWebSocket *> m_viewers;
    // Sockets in the WebSocket handshake; each goes to its viewer as a child.
    std::vector<QPointer<QTcpSocket>> m_handshaking;
    // Files of the resource folder by their path ("/app.js").
    QHash<QByteArray, QString> m_files;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorString;
};

} // namespace oxel
