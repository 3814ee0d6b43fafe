#pragma once

// The listening socket of the web output. It takes every connection first:
// refuses it past the connection cap (503), reads the request head within
// the limits of readRequestHead and answers what is not a plain GET or HEAD
// itself, drops heads that do not arrive in time. A good request goes on:
// an upgrade at /live as a WebSocket (webSocketRequest), anything else to
// the HTTP router bound to this server, which answers once; the connection
// closes after that answer.

#include "web/requesthead.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <vector>

class QTcpSocket;

namespace oxel {

struct GateLimits
{
    // Open connections of every kind, WebSocket viewers included.
    int maxConnections = 200;
    HeadLimits head;
    // A head must be complete this long after the connection opened.
    int headTimeoutMs = 10'000;
    // An HTTP answer must be taken by then, or the connection is cut.
    int answerTimeoutMs = 30'000;
};

class ConnectionGate : public QTcpServer
{
    Q_OBJECT

public:
    explicit ConnectionGate(const GateLimits &limits, QObject *parent = nullptr);
    ~ConnectionGate() override;

    // Connections accepted and not yet closed, WebSocket viewers included.
    int openConnections() const;

Q_SIGNALS:
    // A WebSocket handshake for /live is waiting unread on the socket.
    void webSocketRequest(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        QElapsedTimer since;
        bool answered = false; // handed to the router, waiting to close
    };

    void refuse(qintptr descriptor);
    void readHead(QTcpSocket *socket);
    void answerAndClose(QTcpSocket *socket, const QByteArray &answer);
    void handOn(QTcpSocket *socket, const RequestHead &head);
    void sweep();
    void forget(QTcpSocket *socket);

    GateLimits m_limits;
    // Every accepted socket until it is gone, whoever owns it by then. A
    // guard rather than a signal: a WebSocket cuts every connection of its
    // socket when it closes.
    std::vector<QPointer<QTcpSocket>> m_accepted;
    int m_refusing = 0;
    std::vector<Pending> m_pending;
    QTimer m_sweep{this}; // a child, so it moves along with the gate
};

} // namespace oxel
