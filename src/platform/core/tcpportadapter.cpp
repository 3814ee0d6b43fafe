#include "platform/core/tcpportadapter.h"

#include "platform/core/portmap.h"
#include "platform/core/tcpkeepalive.h"
#include "platform/seams/logging.h"

namespace oxel {

TcpPortAdapter::TcpPortAdapter(EntryReader entries, QObject *parent)
    : QObject(parent)
    , m_entries(std::move(entries))
{
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this,
            [this] { queueFailure(QStringLiteral("no connection within %1 ms").arg(ConnectTimeoutMs)); });
    connect(&m_socket, &QTcpSocket::connected, this, &TcpPortAdapter::handleConnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { queueFailure(m_socket.errorString()); });
    // A drop after an error keeps the error's own words (a keep-alive timeout, a reset).
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        queueFailure(m_socket.error() == QAbstractSocket::UnknownSocketError
                         ? QStringLiteral("the device server closed the connection")
                         : m_socket.errorString());
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { notify(Event::Received); });
    // Beyond it the kernel holds the bytes and the device server waits.
    m_socket.setReadBufferSize(ReadBufferBytes);
}

TcpPortAdapter::~TcpPortAdapter()
{
    // No events into listeners that may already be gone.
    removeAllEventListeners();
    // Aborted while the policy and the error text still exist: they are declared after the socket
    // and so destroyed before it, and a disconnect signalled from the socket's own destructor
    // would reach them too late.
    m_socket.abort();
}

bool TcpPortAdapter::close()
{
    // The new number voids failures already queued, and the policy is closed before the abort so
    // that queueFailure() ignores the disconnect the abort may signal.
    ++m_attempt;
    m_policy.close();
    m_connectTimeout.stop();
    m_socket.abort();
    return true;
}

void TcpPortAdapter::setPortName(int portNumber)
{
    const QStringList entries = m_entries();
    const QString entry =
        portNumber >= 1 && portNumber <= entries.size() ? entries[portNumber - 1] : QString();
    m_portNumber = portNumber;
    // A malformed address is taken here and fails to open.
    m_address = parseTcpAddress(entry);
    // The link logs the failed opening with this text, as a warning the first time.
    if (!m_address)
        m_errorText = QStringLiteral("\"%1\" is no address of the form tcp://host:port").arg(entry);
}

bool TcpPortAdapter::clear()
{
    if (m_socket.isOpen())
        m_socket.readAll();
    return true;
}

bool TcpPortAdapter::setSettings(const LineSettings &settings)
{
    // The device server holds the serial line's settings; the network
    // carries bytes only.
    Q_UNUSED(settings);
    return true;
}

bool TcpPortAdapter::open()
{
    // True means that an attempt has begun, not that the device answers; a failure arrives later
    // as an event.
    if (!m_address || m_policy.state() != TcpLinkPolicy::State::Closed)
        return false;
    m_policy.open();
    connectNow();
    return true;
}

bool TcpPortAdapter::reopen()
{
    switch (m_policy.reopen()) {
    case TcpLinkPolicy::Retry::Connected: return true;
    // Still false, as the attempt has only begun: success shows in the DeviceBack event or in a
    // later call that returns true.
    case TcpLinkPolicy::Retry::Connect: connectNow(); return false;
    case TcpLinkPolicy::Retry::Wait: break;
    }
    return false;
}

void TcpPortAdapter::connectNow()
{
    if (!m_address)
        return;
    m_socket.abort();
    // Whatever the abort reported belongs to the attempt before.
    ++m_attempt;
    // Nothing is ever sent. A host name is looked up in the background.
    m_socket.connectToHost(m_address->host, m_address->port, QIODevice::ReadOnly);
    m_connectTimeout.start();
}

void TcpPortAdapter::handleConnected()
{
    m_connectTimeout.stop();
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!enableKeepAlive(m_socket.socketDescriptor()))
        qCWarning(lcLink) << "short keep-alive times refused; a dead link to"
                          << (m_address ? m_address->text() : QString()) << "is noticed late";
    qCDebug(lcLink) << "connected to" << (m_address ? m_address->text() : QString());
    // A first connection raises no event; only one that follows a reported loss does.
    if (m_policy.connected() == TcpLinkPolicy::Report::Back)
        notify(Event::DeviceBack);
}

void TcpPortAdapter::queueFailure(const QString &why)
{
    if (m_policy.state() == TcpLinkPolicy::State::Closed)
        return;
    // Set at once, before the queued handling, so errorText() already has the reason when
    // DeviceGone is raised.
    m_errorText = why;
    qCDebug(lcLink) << (m_address ? m_address->text() : QString()) << why;
    // Handled once the socket's own notification has returned, not from inside it.
    const quint64 attempt = m_attempt;
    const auto handle = [this, attempt] { handleFailure(attempt); };
    QMetaObject::invokeMethod(this, handle, Qt::QueuedConnection);
}

void TcpPortAdapter::handleFailure(quint64 attempt)
{
    // An error and a disconnect from the same drop are both queued, say with number 7. The first
    // one handled raises the count to 8, so the second ends here.
    if (attempt != m_attempt)
        return;
    m_connectTimeout.stop();
    // The policy moves to Lost before the listeners are told, so state() is already right inside
    // their handlers.
    const TcpLinkPolicy::Report report = m_policy.failed();
    if (report == TcpLinkPolicy::Report::Gone) {
        // The link says so in the log; errorText() tells why.
        qCDebug(lcLink) << "connection to" << (m_address ? m_address->text() : QString()) << "lost";
        // Bytes that came before the drop are still read by the listener.
        notify(Event::DeviceGone);
    }
    // The abort may signal another disconnect, which is queued under the old number; counting up
    // afterwards voids it.
    m_socket.abort();
    ++m_attempt;
}

QStringList TcpPortAdapter::describePorts()
{
    const QStringList entries = m_entries();
    QStringList tips;
    for (int n = 1; n <= PortNumbers; ++n) {
        const QString entry = n <= entries.size() ? entries[n - 1] : QString();
        if (!isTcpEntry(entry)) {
            // The empty text holds the place, so that the tip of number n stays at index n - 1.
            tips << QString();
            continue;
        }
        TcpConnection connection = TcpConnection::NotChosen;
        // The entries are read afresh, so the connection's state is shown only while the entry
        // still means the address in use. If port 4001 was chosen and the entry now says 4002, the
        // tip reads as not connected.
        if (n == m_portNumber && m_address && parseTcpAddress(entry) == m_address) {
            switch (m_policy.state()) {
            case TcpLinkPolicy::State::Closed: break;
            case TcpLinkPolicy::State::Connecting:
                // A retry under way is still a lost connection to the operator.
                connection =
                    m_policy.goneReported() ? TcpConnection::NotConnected : TcpConnection::Connecting;
                break;
            case TcpLinkPolicy::State::Connected: connection = TcpConnection::Connected; break;
            case TcpLinkPolicy::State::Lost: connection = TcpConnection::NotConnected; break;
            }
        }
        tips << tcpPortToolTip(n, entry, connection);
    }
    return tips;
}

qint64 TcpPortAdapter::bytesWaiting()
{
    return m_socket.isOpen() ? m_socket.bytesAvailable() : 0;
}

int TcpPortAdapter::readByte()
{
    char byte = 0;
    if (!m_socket.isOpen() || !m_socket.getChar(&byte))
        return -1;
    // Through unsigned char, a byte of 0xFF comes back as 255 and cannot be taken for the -1 that
    // means no byte.
    return static_cast<unsigned char>(byte);
}

} // namespace oxel
