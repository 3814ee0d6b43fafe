#pragma once

// The serial port on QSerialPort: opened for reading only, line
// settings as the link gives them, no flow control. A device that
// vanishes while open is closed and reported as gone; nothing here ever asks
// the operator anything.

#include "platform/core/portmap.h"
#include "platform/seams/serialportseam.h"

#include <QHash>
#include <QObject>
#include <QSerialPort>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace oxel {

class QSerialPortAdapter final : public QObject, public SerialPortSeam
{
    Q_OBJECT

public:
    // Every port number 1..16 to the device behind it now, number 1 first.
    using PortResolver = std::function<QList<PortMapping>()>;

    // Maps numbers with the per-user settings store and the system's list,
    // looked up afresh at every choice and every opening of the port list.
    explicit QSerialPortAdapter(QObject *parent = nullptr);
    explicit QSerialPortAdapter(PortResolver resolver, QObject *parent = nullptr);
    ~QSerialPortAdapter() override;

    // The error policy: which errors of an open port mean that the device
    // has gone. A hung-up terminal reads end-of-file, which QSerialPort
    // reports as ReadError and then reports again at once, without end.
    static bool deviceLost(QSerialPort::SerialPortError error);

    // The terminal behind the open descriptor has hung up: a pulled adapter,
    // or a pseudo-terminal whose other end closed. Always false on Windows.
    static bool hungUp(qintptr descriptor);

    bool isOpen() const override { return m_com.isOpen(); }
    bool close() override;
    void setPortName(int portNumber) override;
    bool clear() override;
    bool setSettings(const LineSettings &settings) override;
    bool open() override;
    bool reopen() override;
    QStringList describePorts() override;
    QString errorText() const override { return m_errorText; }

    qint64 bytesWaiting() override;
    int readByte() override;

    // The device that the port number chosen last stands for.
    QString device() const { return m_com.portName(); }
    const QSerialPort &port() const { return m_com; }

private:
    void handleError(QSerialPort::SerialPortError error);
    void queueClose();
    void deviceGone(quint64 generation);
    void watchForHangUp();
    void stopHangUpWatch();
    void checkHangUp();
    bool openDevice(const QString &device);
    bool fail(const QString &reason);
    QString strangerBehind(const QString &device);

    // A symbolic link itself, told apart from a link made again in its
    // place even when that names the same device.
    struct LinkStamp
    {
        quint64 fileSystem = 0;
        quint64 inode = 0;
        qint64 changedNs = 0;
        bool operator==(const LinkStamp &) const = default;
    };

    PortResolver m_resolver;
    QSerialPort m_com;
    PortMapping m_mapping;
    QString m_errorText;
    // The device that vanished, as it was known when it was opened.
    PortMapping m_lost;
    // Counts opens and closes, so a queued close never hits a later opening.
    quint64 m_generation = 0;
    // The opening whose close is queued: a later opening queues its own.
    quint64 m_closeQueuedFor = 0;
    // The link that the open port was reached through, when it names a
    // pseudo-terminal; and the links whose pseudo-terminal hung up. Such a
    // terminal never comes back: whatever answers at its number later is
    // another program's, until the link is made again.
    QString m_openedLink;
    LinkStamp m_openedStamp;
    QHash<QString, LinkStamp> m_hungUpLinks;
    // A copy of the open port's descriptor, watched for a hang-up: not every
    // QtSerialPort release reports one (6.8 reads the end of file and says
    // nothing, while its read notifier fires without end).
    int m_watchedDescriptor = -1;
    std::unique_ptr<QSocketNotifier> m_hangUpWatch;
};

} // namespace oxel
