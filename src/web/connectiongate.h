#pragma once

// The listening socket of the web output. It takes every connection first
// and admits it fairly: within the cap of open connections, of connections
// whose request is still coming (heads) and of connections from one
// address; past any of them a connection gets a refusal (503 with
// Retry-After), up to a much higher number in flight before connections
// are closed unanswered. It reads the request head within the limits of
// readRequestHead and answers at once what is not a plain GET or HEAD,
// drops heads that do not arrive in time (408). A good request goes on,
// its head parsed once and read off the socket, through `request`; whoever
// takes it either answers through answer() (the connection closes after
// the answer, also when more requests were sent behind it) or keeps the
// connection open for good with keep() (a viewer, counted apart from heads).
//
// Every socket is the gate's child and lives on the gate's thread; it is
// deleted once it is closed. An answer is followed by the end of the
// stream, and what the client still sends is read until it closes, so the
// answer is never lost to a reset.

#include "web/requesthead.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <vector>

class QTcpSocket;

namespace oxel {

struct GateLimits
{
    // Open connections of every kind, WebSocket viewers included.
    int maxConnections = 264;
    // Of those, connections whose request is coming or being answered...
    int maxHeads = 64;
    // ... and viewers kept open (the rest).
    int maxViewers = 200;
    // Open connections from one address, of every kind.
    int maxPerClient = 32;
    HeadLimits head;
    // A head must be complete this long after the connection opened.
    int headTimeoutMs = 2'000;
    // An HTTP answer must be taken by then, or the connection is cut.
    int answerTimeoutMs = 30'000;
    // Refusals in flight beyond this are closed without an answer.
    int maxRefusing = 1024;
};

class ConnectionGate : public QTcpServer
{
    Q_OBJECT

public:
    explicit ConnectionGate(const GateLimits &limits, QObject *parent = nullptr);
    ~ConnectionGate() override;

    // Connections accepted and not yet closed, WebSocket viewers included.
    int openConnections() const;
    // Whether another connection may be kept (a viewer slot is free).
    bool canKeep() const;

    // Writes the whole answer and closes the connection once it is sent.
    void answer(QTcpSocket *socket, const QByteArray &bytes);
    // The answer to a request past a cap.
    static QByteArray refusal();
    // The connection stays open (a live viewer): no deadline applies to it
    // any more, and what it sends is left to whoever keeps it.
    void keep(QTcpSocket *socket);

Q_SIGNALS:
    // A request head that passed; its bytes are read off the socket.
    void request(QTcpSocket *socket, const oxel::RequestHead &head);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        QElapsedTimer since;
        bool answered = false; // answered, waiting to close
    };

    bool admits(const QHostAddress &peer) const;
    void refuse(QTcpSocket *socket);
    void readHead(QTcpSocket *socket);
    void finish(QTcpSocket *socket, const QByteArray &bytes);
    void sweep();
    void forget(QTcpSocket *socket);

    GateLimits m_limits;
    // Every accepted socket until it is gone, by kind.
    std::vector<QPointer<QTcpSocket>> m_accepted;
    std::vector<QPointer<QTcpSocket>> m_kept;
    int m_refusing = 0;
    std::vector<Pending> m_pending;
    QTimer m_sweep{this}; // a child, so it moves along with the gate
};

} // namespace oxel
