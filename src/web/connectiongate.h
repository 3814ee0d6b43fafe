#pragma once

// The listening socket of the web output. It takes every connection first:
// refuses it past the connection cap (503), reads the request head within
// the limits of readRequestHead and answers what is not a plain GET or HEAD
// itself, drops heads that do not arrive in time. A good request goes on,
// its head parsed once and read off the socket, through `request`; whoever
// takes it either answers through answer() (the connection closes after
// the answer) or keeps the connection open for good with keep().
//
// Every socket is the gate's child and lives on the gate's thread; it is
// deleted once it is closed.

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

    // Writes the whole answer and closes the connection once it is sent.
    void answer(QTcpSocket *socket, const QByteArray &bytes);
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

    void refuse(qintptr descriptor);
    void readHead(QTcpSocket *socket);
    void sweep();
    void forget(QTcpSocket *socket);

    GateLimits m_limits;
    std::vector<QPointer<QTcpSocket>> m_accepted;
    int m_refusing = 0;
    std::vector<Pending> m_pending;
    QTimer m_sweep{this}; // a child, so it moves along with the gate
};

} // namespace oxel
