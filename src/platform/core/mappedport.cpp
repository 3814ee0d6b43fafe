/*
 * Stands in front of a serial and a network port and passes calls on to the one m_active points
 * at. setPortName() makes that choice from the number's entry, so it decides where the later calls
 * go. Events come back through forward(), which also notes the time that readByte() hands to the
 * tap.
 */
#include "platform/core/mappedport.h"

#include "platform/core/portmap.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/tcpaddress.h"
#include "platform/core/usersettings.h"

namespace oxel {

QStringList MappedPort::userEntries()
{
    const QSettingsStore store(openUserSettings());
    return portEntries(store);
}

// Both ports are listened to for this object's whole life, whichever is active. They are held by
// reference and must outlive it, since the destructor still calls them.
MappedPort::MappedPort(SerialPortSeam &serial, SerialPortSeam &network, EntryReader entries)
    : m_serial(serial)
    , m_network(network)
    , m_entries(std::move(entries))
{
    m_serialListener = m_serial.addEventListener([this](Event event) { forward(m_serial, event); });
    m_networkListener = m_network.addEventListener([this](Event event) { forward(m_network, event); });
}

MappedPort::~MappedPort()
{
    removeAllEventListeners();
    m_serial.removeEventListener(m_serialListener);
    m_network.removeEventListener(m_networkListener);
}

bool MappedPort::close()
{
    return m_active->close();
}

void MappedPort::setPortName(int portNumber)
{
    const QStringList entries = m_entries();
    // Number 1 is entry 0. A number outside the list, or an entry that is no network address, goes
    // to the serial port.
    const bool tcp = portNumber >= 1 && portNumber <= entries.size() && isTcpEntry(entries[portNumber - 1]);
    SerialPortSeam *chosen = tcp ? &m_network : &m_serial;
    if (chosen != m_active) {
        // The link closed what it had open; the other kind stays closed too.
        if (m_active->isOpen())
            m_active->close();
        m_active = chosen;
    }
    m_active->setPortName(portNumber);
}

bool MappedPort::clear()
{
    return m_active->clear();
}

bool MappedPort::setSettings(const LineSettings &settings)
{
    return m_active->setSettings(settings);
}

bool MappedPort::open()
{
    return m_active->open();
}

bool MappedPort::reopen()
{
    return m_active->reopen();
}

QStringList MappedPort::describePorts()
{
    const QStringList entries = m_entries();
    QStringList tips = m_serial.describePorts();
    bool anyTcp = false;
    for (const QString &entry : entries)
        anyTcp = anyTcp || isTcpEntry(entry);
    if (!anyTcp)
        return tips;
    const QStringList network = m_network.describePorts();
    // Brings the list to 16 places first, so that tips[i] exists even if the serial port described
    // fewer.
    tips.resize(PortNumbers);
    for (int i = 0; i < PortNumbers && i < entries.size(); ++i) {
        if (isTcpEntry(entries[i]) && i < network.size())
            tips[i] = network[i];
    }
    return tips;
}

qint64 MappedPort::bytesWaiting()
{
    return m_active->bytesWaiting();
}

int MappedPort::readByte()
{
    const int byte = m_active->readByte();
    // A negative result is no byte and is not tapped. Bytes read after the same event carry the
    // same time.
    if (m_tap && byte >= 0)
        m_tap->tapped(m_reported, quint8(byte));
    return byte;
}

void MappedPort::forward(SerialPortSeam &source, Event event)
{
    // A port that is not chosen has nothing to say to the link.
    if (&source != m_active)
        return;
    // Set before notify(), because a listener may read bytes from within it and the tap needs the
    // new time.
    m_reported = std::chrono::steady_clock::now();
    notify(event);
}

} // namespace oxel
