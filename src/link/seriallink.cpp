#include "link/seriallink.h"

#include "link/framedecoder.h"
#include "platform/seams/expect.h"
#include "platform/seams/logging.h"

namespace oxel {

const QString SerialLink::ComportError = QStringLiteral("Comport error");

SerialLink::SerialLink(SerialPortSeam &port, FrameDecoder &decoder, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_decoder(decoder)
{
    m_reconnect.setInterval(ReconnectIntervalMs);
    connect(&m_reconnect, &QTimer::timeout, this, &SerialLink::tryReconnect);
    m_listener = m_port.addEventListener([this](SerialPortSeam::Event event) { portEvent(event); });
}

SerialLink::~SerialLink()
{
    m_port.removeEventListener(m_listener);
}

QStringList SerialLink::portListEntries()
{
    QStringList entries{QStringLiteral("off")};
    for (int n = 1; n <= Ports; ++n)
        entries << QString::number(n);
    return entries;
}

QStringList SerialLink::entryToolTips() const
{
    QStringList tips{QStringLiteral("Kein Anschluss: es wird nichts empfangen")};
    tips << m_port.describePorts();
    tips.resize(portListEntries().size());
    return tips;
}

void SerialLink::selectPort(int index)
{
    // Stored setups and the command line are held to 0..16 where they are read.
    if (!OXEL_EXPECT(index >= 0 && index <= Ports))
        return;
    // The operator clicking the same entry again while its cable is out must
    // not end the search: the device is still wanted.
    const bool stillWanted =
        m_reconnect.isActive() && m_retry == Retry::VanishedDevice && index == m_portIndex;
    m_portIndex = index;
    openPort();
    if (stillWanted && !m_opened) {
        m_retry = Retry::VanishedDevice;
        m_reconnect.start();
    }
}

bool SerialLink::guard(const char *step, bool stepSucceeded)
{
    if (!stepSucceeded) {
        // The operator sees only "Comport error"; the log says which step and why.
        const QString why = QStringLiteral("port %1: %2 failed: %3")
                                .arg(m_portIndex)
                                .arg(QLatin1StringView(step), m_port.errorText());
        if (m_quiet)
            qCDebug(lcLink).noquote() << why;
        else
            qCWarning(lcLink).noquote() << why;
        setStatusText(ComportError);
    }
    return stepSucceeded;
}

void SerialLink::openPort()
{
    // A new choice ends the retries for the one before.
    m_reconnect.stop();
    m_opened = false;
    m_quiet = false;

    setStatusText(QString());

    if (m_port.isOpen())
        guard("close", m_port.close());

    if (m_portIndex == 0)
        return;

    m_opened = openChosen();
    if (m_opened)
        return;
    // Plugged in later, freed by another program, permission granted: found
    // without another click, and without a word to the operator per try.
    qCInfo(lcLink).noquote() << QStringLiteral("port %1: tried again every %2 ms until it opens")
                                    .arg(m_portIndex)
                                    .arg(ReconnectIntervalMs);
    m_retry = Retry::Opening;
    m_reconnect.start();
}

bool SerialLink::openChosen()
{
    // The number is looked up afresh: an adapter plugged in meanwhile may
    // stand behind it now.
    m_port.setPortName(m_portIndex);
    guard("clear", m_port.clear());
    guard("setSettings", m_port.setSettings(DeviceLineSettings));
    return guard("open", m_port.open());
}

void SerialLink::setStatusText(const QString &text)
{
    if (m_status == text)
        return;
    m_status = text;
    Q_EMIT statusChanged(m_status);
}

void SerialLink::portEvent(SerialPortSeam::Event event)
{
    // Data, line changes and errors alike: handle whatever is waiting.
    m_decoder.drain(m_port);

    if (event == SerialPortSeam::Event::Error)
        qCDebug(lcLink).noquote()
            << QStringLiteral("port %1 reports: %2").arg(m_portIndex).arg(m_port.errorText());
    // A network device's connection is back: no need to wait for the next look.
    if (event == SerialPortSeam::Event::DeviceBack && m_reconnect.isActive())
        tryReconnect();
    if (event != SerialPortSeam::Event::DeviceGone)
        return;
    // Bytes of a frame cut off here must not shift the first frame after
    // the reconnect: that frame starts on a fresh cursor.
    m_decoder.forgetOpenFrame();
    qCWarning(lcLink).noquote()
        << QStringLiteral("port %1: the device has gone: %2").arg(m_portIndex).arg(m_port.errorText());
    setStatusText(ComportError);
    if (m_opened && m_portIndex != 0) {
        m_opened = false;
        m_retry = Retry::VanishedDevice;
        m_reconnect.start();
    }
}

void SerialLink::tryReconnect()
{
    if (m_retry == Retry::Opening) {
        m_quiet = true;
        if (!openChosen())
            return;
        qCInfo(lcLink).noquote() << QStringLiteral("port %1: open now").arg(m_portIndex);
        m_reconnect.stop();
        m_opened = true;
        setStatusText(QString());
        return;
    }
    // Nothing received since the loss continues a frame begun before it;
    // the reopened port's first bytes come after this.
    m_decoder.forgetOpenFrame();
    if (!m_port.reopen()) {
        // Once a second while the device is away: only when asked for.
        qCDebug(lcLink).noquote()
            << QStringLiteral("port %1: still away: %2").arg(m_portIndex).arg(m_port.errorText());
        return;
    }
    qCInfo(lcLink).noquote() << QStringLiteral("port %1: the device is back").arg(m_portIndex);
    m_reconnect.stop();
    m_opened = true;
    setStatusText(QString());
}

} // namespace oxel
