#pragma once

// The serial port on a network connection: a port number whose
// "Ports" entry is "tcp://host:port" reads the bytes of a serial device
// server over TCP. Connecting, and looking the host name up, never wait on
// the calling thread; a refused, unknown or dropped connection reads as a
// vanished device, and reopen() tries again.

#include "platform/core/tcpaddress.h"
#include "platform/core/tcplinkpolicy.h"
#include "platform/seams/serialportseam.h"

#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace oxel {

class TcpPortAdapter final : public QObject, public SerialPortSeam
{
    Q_OBJECT

public:
    // An attempt that has not connected by then has failed; the system's own
    // limit for an address that never answers is two minutes.
    static constexpr int ConnectTimeoutMs = 5000;

    // The settings store's "Ports" entries for numbers 1..16, number 1 first.
    using EntryReader = std::function<QStringList()>;

    explicit TcpPortAdapter(EntryReader entries, QObject *parent = nullptr);
    ~TcpPortAdapter() override;

    bool isOpen() const override { return m_policy.state() != TcpLinkPolicy::State::Closed; }
    bool close() override;
    void setPortName(int portNumber) override;
    bool clear() override;
    bool setSettings(const LineSettings &settings) override;
    bool open() override;
    bool reopen() override;
    // Texts for the numbers that stand for network addresses, empty for the others.
    QStringList describePorts() override;
    QString errorText() const override { return m_errorText; }

    qint64 bytesWaiting() override;
    int readByte() override;

    // The address of the number chosen last, when it is one.
    const std::optional<TcpAddress> &address() const { return m_address; }
    TcpLinkPolicy::State state() const { return m_policy.state(); }
    const QTcpSocket &socket() const { return m_socket; }

private:
    void connectNow();
    void handleConnected();
    void queueFailure(const QString &why);
    void handleFailure(quint64 attempt);

    EntryReader m_entries;
    QTcpSocket m_socket;
    QTimer m_connectTimeout;
    TcpLinkPolicy m_policy;
    std::optional<TcpAddress> m_address;
    QString m_errorText;
    int m_portNumber = 0;
    // Counts attempts and closes, so a queued failure never hits a later attempt.
    quint64 m_attempt = 0;
};

} // namespace oxel
