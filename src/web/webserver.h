#pragma once

// The web output's server: the board as pages, as a JSON snapshot and as a
// live WebSocket feed, read-only. It speaks HTTP/1.1 and WebSocket itself,
// on QTcpSocket: ConnectionGate takes every connection, enforces the limits
// and reads each request head once; the server answers the plain requests
// (one answer, then the connection closes) and keeps /live connections as
// viewers, which get the snapshot, then the feed's messages: a viewer
// whose socket still holds an earlier message skips the ones that come
// meanwhile and gets one catch-up (every element) once it has taken it, so
// no viewer ever has more than about one message waiting here. A viewer
// that takes nothing for `stuckViewerMs`, or whose unsent data passes
// `maxViewerBacklog`, is closed (1013) and cut.
//
// Paths: "/" (index.html), "/overlay" (overlay.html), "/board.json",
// "/live", "/events" (the same messages as Server-Sent Events), and every file in the resource folder
// ":/web/" under its own name; while a control channel is set, "/api/..."
// and "/control" go to it. Everything else is 404.
//
// The server reads nothing of the board itself: the feed puts its newest
// state into the server's FeedConsumer, and the server takes it onto its
// own copy (FeedMirror) and builds the messages there, on its own thread,
// only when it has viewers to send them to (without viewers it is not even
// woken: a request or the next viewer takes the state), so it may run in a thread of
// its own once it listens (moveToThread takes all of it along). Every socket is the server's (through its
// gate) and is touched on the server's thread only.

#include "web/connectiongate.h"
#include "web/fanout.h"
#include "web/feedmirror.h"
#include "web/websocketframes.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

namespace oxel {

class ControlChannel;
class FeedConsumer;
class WebFeed;

struct WebLimits
{
    GateLimits gate;
    // Unsent bytes past which a viewer is dropped.
    qint64 maxViewerBacklog = 256 * 1024;
    // Unsent bytes of all viewers together past which the viewers furthest
    // behind are dropped (each holds about one message at most, so this
    // bites only where messages are huge: captions pasted a page long).
    qint64 maxTotalBacklog = 8 * 1024 * 1024;
    // Only Host names of this computer are served (scope "local"): a page
    // elsewhere cannot reach the server through a name of its own (DNS
    // rebinding).
    bool localHostsOnly = false;
    // Origins besides the server's own whose pages may open /live.
    QList<QByteArray> allowedOrigins;
    // While no message goes out for this long, viewers get a heartbeat, so a
    // page tells a quiet device from a dead link.
    int heartbeatMs = 2'000;
    // A viewer with data waiting that takes none of it this long is dropped,
    // and so is a WebSocket viewer that leaves a ping unanswered this long.
    int stuckViewerMs = 5'000;
    // A WebSocket viewer is pinged this long after its last pong: the pong
    // comes only once the viewer has read all that came before the ping, so
    // it shows a viewer that reads nothing however much the system buffers
    // for it.
    int pingMs = 2'000;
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
    qint64 viewerBacklog() const { return m_backlog; }
    // States of the feed that a newer one replaced before this server
    // took them (their viewers got the changes merged into one message).
    quint64 messagesSuperseded() const { return m_superseded; }
    // WebSocket handshakes taken since the start (a page that reconnects
    // shows up here).
    quint64 viewersTaken() const { return m_viewersTaken; }
    // Answers /api/ and /control through `control` (not owned; null: 404).
    // Set before the server moves to its thread.
    void setControl(ControlChannel *control) { m_control = control; }

Q_SIGNALS:
    void viewerCountChanged(int viewers);

private:
    struct Viewer
    {
        QTcpSocket *socket = nullptr;
        // A Server-Sent Events viewer of /events rather than a WebSocket.
        bool events = false;
        QByteArray incoming; // a client frame not yet whole
        // What the client says; it may send only small messages.
        ClientMessages messages{4 * 1024};
        // Messages went by while the socket still held an earlier one.
        bool behind = false;
        // Since when data has waited without any of it being taken.
        QElapsedTimer waiting;
        // The ping that waits for its pong (running while one does), the
        // number it carries, and since when the viewer last answered one.
        QElapsedTimer pingSent;
        quint32 ping = 0;
        QElapsedTimer answered;
        // What the system has seen the viewer acknowledge, and since when.
        quint64 acked = 0;
        QElapsedTimer ackedSince;
    };

    void onRequest(QTcpSocket *socket, const RequestHead &head);
    void answer(QTcpSocket *socket, const RequestHead &head);
    void takeViewer(QTcpSocket *socket, const RequestHead &head);
    void takeEventsViewer(QTcpSocket *socket, const RequestHead &head);
    bool originAllowed(const RequestHead &head) const;
    QByteArray eventsHead(const RequestHead &head) const;
    void readMessages(Viewer &viewer);
    bool isStuck(Viewer &viewer);
    void addViewer(QTcpSocket *socket, bool events);
    void readFromViewer(QTcpSocket *socket);
    void takeLatest();
    // `heartbeat`: only to viewers with nothing waiting, and no catch-up
    // for the others.
    void broadcast(const QByteArray &json, bool heartbeat = false);
    void written(QTcpSocket *socket);
    void holdTotalBacklog();
    void sweep();
    Viewer *viewerOf(QTcpSocket *socket);
    const QByteArray &catchUpFrame(bool events);
    void close(QTcpSocket *socket, quint16 code, const QByteArray &reason);
    void forgetViewer(QTcpSocket *socket);
    void countViewers();
    void countBacklog();

    WebLimits m_limits;
    ControlChannel *m_control = nullptr;
    ConnectionGate *m_gate = nullptr; // a child, so the server moves to a thread whole
    std::shared_ptr<FeedConsumer> m_consumer;
    // The board as the feed's last state taken left it, and its messages.
    FeedMirror m_mirror;
    // Made from the mirror's catch-up when first needed: for WebSocket and for events.
    QByteArray m_catchUpFrame;
    QByteArray m_catchUpEvent;
    QTimer *m_sweep = nullptr;
    std::vector<Viewer> m_viewers;
    // Sends of one broadcast, by viewer: the descriptor written straight
    // (-1: through the socket's buffer) and what the kernel answered.
    struct Send
    {
        qintptr descriptor = -1;
        const QByteArray *frame = nullptr;
        qint64 result = 0;
    };
    std::vector<Send> m_sends;
    FanOut m_fanOut;
    std::atomic<int> m_viewerCount{0};
    std::atomic<qint64> m_backlog{0};
    std::atomic<quint64> m_superseded{0};
    std::atomic<quint64> m_viewersTaken{0};
    QElapsedTimer m_lastSent; // since the last message or heartbeat
    // Files of the resource folder by their path ("/app.js").
    QHash<QByteArray, QString> m_files;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    QString m_errorString;
};

} // namespace oxel
