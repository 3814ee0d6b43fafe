#include "platform/core/qserialportadapter.h"

#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "platform/seams/logging.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace oxel {

namespace {

QList<PortMapping> mapWithUserSettings()
{
    const QSettingsStore store(openUserSettings());
    return mapPortsNow(store);
}

// The device behind `path`, links followed, is the port side of a
// pseudo-terminal.
bool namesPseudoTerminal(const QString &path)
{
#ifdef Q_OS_LINUX
    struct stat target = {};
    // The majors of the Unix 98 pseudo-terminals' port sides.
    return ::stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISCHR(target.st_mode) &&
           major(target.st_rdev) >= 136 && major(target.st_rdev) <= 143;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace

QSerialPortAdapter::QSerialPortAdapter(QObject *parent)
    : QSerialPortAdapter(mapWithUserSettings, parent)
{
}

QSerialPortAdapter::QSerialPortAdapter(PortResolver resolver, QObject *parent)
    : QObject(parent)
    , m_resolver(std::move(resolver))
{
    // Connected before any open(), so a failing open is seen as well.
    connect(&m_com, &QSerialPort::errorOccurred, this, &QSerialPortAdapter::handleError);
    connect(&m_com, &QSerialPort::readyRead, this, [this] { notify(Event::Received); });
    m_com.setFlowControl(QSerialPort::NoFlowControl);
    m_com.setReadBufferSize(ReadBufferBytes);
}

QSerialPortAdapter::~QSerialPortAdapter()
{
    // No events into a listener that may already be gone.
    removeAllEventListeners();
    stopHangUpWatch();
    m_com.close();
}

bool QSerialPortAdapter::close()
{
    ++m_generation;
    stopHangUpWatch();
    if (m_com.isOpen())
        m_com.close();
    return true;
}

void QSerialPortAdapter::setPortName(int portNumber)
{
    // A number with no device behind it fails to open.
    const QList<PortMapping> mappings = m_resolver();
    m_mapping = portNumber >= 1 && portNumber <= mappings.size() ? mappings[portNumber - 1] : PortMapping{};
    m_com.setPortName(m_mapping.device);
}

bool QSerialPortAdapter::clear()
{
    // A closed QSerialPort holds no bytes: nothing to empty.
    if (!m_com.isOpen())
        return true;
    if (!m_com.clear(QSerialPort::Input))
        return fail(m_com.errorString());
    return true;
}

bool QSerialPortAdapter::setSettings(const LineSettings &settings)
{
    if (settings.baud <= 0 || settings.dataBits < 5 || settings.dataBits > 8)
        return fail(QStringLiteral("line settings %1 cannot be set").arg(formatLineSettings(settings)));

    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (settings.parity) {
    case Parity::None: parity = QSerialPort::NoParity; break;
    case Parity::Even: parity = QSerialPort::EvenParity; break;
    case Parity::Odd: parity = QSerialPort::OddParity; break;
    case Parity::Mark: parity = QSerialPort::MarkParity; break;
    case Parity::Space: parity = QSerialPort::SpaceParity; break;
    }
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    switch (settings.stopBits) {
    case StopBits::One: stop = QSerialPort::OneStop; break;
    case StopBits::OneAndHalf: stop = QSerialPort::OneAndHalfStop; break;
    case StopBits::Two: stop = QSerialPort::TwoStop; break;
    }

    // Each setter only stores the value while the port is closed.
    bool applied = m_com.setBaudRate(settings.baud);
    applied = m_com.setParity(parity) && applied;
    applied = m_com.setDataBits(QSerialPort::DataBits(settings.dataBits)) && applied;
    applied = m_com.setStopBits(stop) && applied;
    if (!applied)
        return fail(m_com.errorString());
    return true;
}

QString QSerialPortAdapter::strangerBehind(const QString &device)
{
    m_openedLink.clear();
#ifdef Q_OS_UNIX
    struct stat link = {};
    if (::lstat(QFile::encodeName(device).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return QString();
    const LinkStamp stamp{quint64(link.st_dev), quint64(link.st_ino),
                          qint64(link.st_ctim.tv_sec) * 1'000'000'000 + link.st_ctim.tv_nsec};
    if (!namesPseudoTerminal(device))
        return QString();
    const auto hungUp = m_hungUpLinks.constFind(device);
    if (hungUp != m_hungUpLinks.cend() && *hungUp == stamp) {
        return QStringLiteral("%1 still points at %2, whose pseudo-terminal hung up; another program's "
                              "has that number now")
            .arg(device, QFile::symLinkTarget(device));
    }
    m_hungUpLinks.remove(device);
    // Taken before opening: a link made again meanwhile must not look used up.
    m_openedLink = device;
    m_openedStamp = stamp;
#else
    Q_UNUSED(device);
#endif
    return QString();
}

bool QSerialPortAdapter::openDevice(const QString &device)
{
    if (device.isEmpty())
        return fail(QStringLiteral("no device stands behind this port number"));
    if (const QString stranger = strangerBehind(device); !stranger.isEmpty())
        return fail(stranger);
    m_com.setPortName(device);
    m_com.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_com.open(QIODevice::ReadOnly)) {
        const QString target = QFile::symLinkTarget(device);
        return fail(target.isEmpty()
                        ? QStringLiteral("%1: %2").arg(device, m_com.errorString())
                        : QStringLiteral("%1 -> %2: %3").arg(device, target, m_com.errorString()));
    }
    ++m_generation;
    // Bytes that reached the line before anyone listened are stale.
    m_com.clear(QSerialPort::Input);
    watchForHangUp();
    return true;
}

bool QSerialPortAdapter::open()
{
    if (m_com.isOpen())
        return fail(QStringLiteral("%1 is open already").arg(m_com.portName()));
    return openDevice(m_mapping.device);
}

bool QSerialPortAdapter::reopen()
{
    if (m_com.isOpen())
        return true;
    QString device = m_lost.device;
    // An adapter found by enumeration may come back under another name; its
    // serial number tells it apart from the others.
    if (!m_lost.explicitMapping && !m_lost.listed.serialNumber.isEmpty()) {
        const QList<SerialDevice> listed = listSerialDevices();
        for (const SerialDevice &candidate : listed) {
            if (candidate.serialNumber == m_lost.listed.serialNumber) {
                device = candidate.systemLocation;
                break;
            }
        }
    }
    return openDevice(device);
}

QStringList QSerialPortAdapter::describePorts()
{
    const QList<PortMapping> mappings = m_resolver();
    QStringList tips;
    for (int n = 1; n <= PortNumbers; ++n)
        tips << portToolTip(n, n <= mappings.size() ? mappings[n - 1] : PortMapping{});
    return tips;
}

qint64 QSerialPortAdapter::bytesWaiting()
{
    return m_com.isOpen() ? m_com.bytesAvailable() : 0;
}

int QSerialPortAdapter::readByte()
{
    char byte = 0;
    if (!m_com.isOpen() || !m_com.getChar(&byte))
        return -1;
    return static_cast<unsigned char>(byte);
}

bool QSerialPortAdapter::deviceLost(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

bool QSerialPortAdapter::hungUp(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    pollfd watched{int(descriptor), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLERR)) != 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

void QSerialPortAdapter::handleError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    m_errorText = m_com.errorString();
    notify(Event::Error);
    if (deviceLost(error))
        queueClose();
}

void QSerialPortAdapter::queueClose()
{
    if (!m_com.isOpen() || m_closeQueuedFor == m_generation)
        return;
    // Close once QSerialPort's own notification has returned, not from
    // inside it; until then it may report the same error again.
    const quint64 generation = m_generation;
    m_closeQueuedFor = generation;
    const auto gone = [this, generation] { deviceGone(generation); };
    QMetaObject::invokeMethod(this, gone, Qt::QueuedConnection);
}

void QSerialPortAdapter::watchForHangUp()
{
    stopHangUpWatch();
#ifdef Q_OS_UNIX
    // A descriptor of its own: one event dispatcher takes only one read
    // notifier per descriptor, and QSerialPort has that one.
    m_watchedDescriptor = ::fcntl(int(m_com.handle()), F_DUPFD_CLOEXEC, 0);
    if (m_watchedDescriptor < 0) {
        qCDebug(lcLink).noquote() << QStringLiteral("%1: no hang-up watch: %2")
                                         .arg(m_com.portName(),
                                              QString::fromStdString(std::generic_category().message(errno)));
        return;
    }
    // An exception notifier wakes on POLLERR, which a hung-up terminal
    // reports, and not on the bytes themselves: a read notifier here woke
    // the program a second time for every byte of the line.
    m_hangUpWatch = std::make_unique<QSocketNotifier>(m_watchedDescriptor, QSocketNotifier::Exception);
    connect(m_hangUpWatch.get(), &QSocketNotifier::activated, this, &QSerialPortAdapter::checkHangUp);
#endif
}

void QSerialPortAdapter::stopHangUpWatch()
{
    m_hangUpWatch.reset();
#ifdef Q_OS_UNIX
    if (m_watchedDescriptor >= 0)
        ::close(m_watchedDescriptor);
#endif
    m_watchedDescriptor = -1;
}

void QSerialPortAdapter::checkHangUp()
{
    if (!hungUp(m_watchedDescriptor))
        return;
    // A hung-up descriptor stays readable: quiet until the close.
    m_hangUpWatch->setEnabled(false);
    if (m_closeQueuedFor == m_generation)
        return; // QSerialPort reported it first
    m_errorText = QStringLiteral("%1 hung up").arg(m_com.portName());
    notify(Event::Error);
    queueClose();
}

void QSerialPortAdapter::deviceGone(quint64 generation)
{
    if (generation != m_generation || !m_com.isOpen())
        return;
    stopHangUpWatch();
    m_com.close();
    ++m_generation;
    if (!m_openedLink.isEmpty())
        m_hungUpLinks.insert(m_openedLink, m_openedStamp);
    m_lost = m_mapping;
    notify(Event::DeviceGone);
}

bool QSerialPortAdapter::fail(const QString &reason)
{
    m_errorText = reason;
    return false;
}

} // namespace oxel
