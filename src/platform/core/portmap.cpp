/*
 * Turns the numbers of the port list into serial devices and describes the result in words. The
 * rule in mapPort works only on what it is given, while mapPortsNow supplies the store's entries
 * and one device listing, then follows links in the file system, which the rule leaves alone. A
 * mapping keeps "which device" apart from "is it there", so a number can name a device that is
 * absent, and portToolTip words these cases differently.
 */
#include "platform/core/portmap.h"

#include "platform/seams/keyvaluestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace oxel {

namespace {

QString baseName(const QString &location)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and a plain name such as "COM3"
    // comes back whole.
    return location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
}

// USB adapters come first: they are what operators plug in today.
int kindRank(const QString &name)
{
    if (name.startsWith(QLatin1String("ttyUSB")))
        return 0;
    if (name.startsWith(QLatin1String("ttyACM")))
        return 1;
    if (name.startsWith(QLatin1String("ttyS")))
        return 2;
    return 3;
}

// "ttyS2" before "ttyS10": runs of digits compare by their value.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i;
            const qsizetype sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            QStringView da = QStringView(a).mid(si, i - si);
            QStringView db = QStringView(b).mid(sj, j - sj);
            // Leading zeros go, but the last digit stays, so "000" becomes "0". After that the
            // longer run is the larger number, and runs of equal length compare as text, so no
            // conversion can overflow.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out, and the one with less left sorts first: "ttyS" before "ttyS1". If both
    // ran out the result is false, so "ttyS1" and "ttyS01" count as equal, as the sort needs.
    return a.size() - i < b.size() - j;
}

// The pointer leads into `listed` and is good only while that list lives unchanged; mappingOf
// copies the entry for this reason.
const SerialDevice *findListed(const QList<SerialDevice> &listed, const QString &location)
{
    for (const SerialDevice &device : listed) {
        if (device.systemLocation == location)
            return &device;
    }
    return nullptr;
}

// A null `entry` means the system does not list the device: the name is kept, `present` is false
// and `listed` stays empty.
PortMapping mappingOf(const QString &device, bool explicitMapping, const SerialDevice *entry)
{
    PortMapping mapping;
    mapping.device = device;
    mapping.explicitMapping = explicitMapping;
    mapping.present = entry != nullptr;
    if (entry)
        mapping.listed = *entry;
    return mapping;
}

} // namespace

PortMapping mapPort(int portNumber, PortSystem system, const QString &explicitPath,
                    const QList<SerialDevice> &listed)
{
    if (portNumber < 1 || portNumber > PortNumbers)
        return {};

    // The COM name is given even when nothing is listed under it, so number 7 yields "COM7" with
    // `present` false. `explicitPath` plays no part here.
    if (system == PortSystem::Windows) {
        const QString name = QStringLiteral("COM%1").arg(portNumber);
        return mappingOf(name, false, findListed(listed, name));
    }

    // An entry of blanks alone counts as none. The match is on the exact location, so a link is
    // reported as not present here and mapPortsNow looks further.
    const QString mapped = explicitPath.trimmed();
    if (!mapped.isEmpty())
        return mappingOf(mapped, true, findListed(listed, mapped));

    // Positions count over all usable devices, whether or not other numbers have explicit
    // mappings. From ttyS0, ttyACM0, ttyUSB1, ttyUSB0 number 1 gets ttyUSB0, 2 ttyUSB1, 3 ttyACM0
    // and 4 ttyS0; number 5 gets an empty mapping.
    QList<const SerialDevice *> ordered;
    for (const SerialDevice &device : listed) {
        if (!device.phantom)
            ordered.append(&device);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const SerialDevice *a, const SerialDevice *b) {
        const QString na = baseName(a->systemLocation);
        const QString nb = baseName(b->systemLocation);
        const int ra = kindRank(na);
        const int rb = kindRank(nb);
        if (ra != rb)
            return ra < rb;
        return naturalLess(na, nb);
    });
    if (portNumber > ordered.size())
        return {};
    const SerialDevice *entry = ordered[portNumber - 1];
    return mappingOf(entry->systemLocation, false, entry);
}

QString portToolTip(int portNumber, const PortMapping &mapping)
{
    if (mapping.device.isEmpty())
        return QStringLiteral("Anschluss %1: hinter dieser Nummer steht zurzeit kein serielles Gerät")
            .arg(portNumber);

    QStringList lines;
    lines << QStringLiteral("Anschluss %1: %2").arg(portNumber).arg(mapping.device);
    if (mapping.explicitMapping)
        lines << QStringLiteral("eingetragen in der Einstellung, Abschnitt „Ports“, Schlüssel „%1“")
                     .arg(portNumber);
    if (!mapping.present) {
        lines << QStringLiteral("zurzeit nicht vorhanden");
        return lines.join(QLatin1Char('\n'));
    }
    // The locations differ when the mapping is a link. The listed one is empty when the path
    // exists but the system does not list it as a serial port.
    if (mapping.listed.systemLocation != mapping.device && !mapping.listed.systemLocation.isEmpty())
        lines << QStringLiteral("Gerät %1").arg(mapping.listed.systemLocation);
    if (!mapping.listed.description.isEmpty())
        lines << mapping.listed.description;
    if (!mapping.listed.manufacturer.isEmpty())
        lines << mapping.listed.manufacturer;
    if (!mapping.listed.serialNumber.isEmpty())
        lines << QStringLiteral("Seriennummer %1").arg(mapping.listed.serialNumber);
    return lines.join(QLatin1Char('\n'));
}

PortSystem currentPortSystem()
{
#ifdef Q_OS_WIN
    return PortSystem::Windows;
#else
    return PortSystem::Linux;
#endif
}

QList<SerialDevice> listSerialDevices()
{
    QList<SerialDevice> devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        SerialDevice device;
#ifdef Q_OS_WIN
        // The short name "COM3" is what mapPort builds and compares with; Qt's system location on
        // Windows carries a device prefix and would not match.
        device.systemLocation = info.portName();
#else
        device.systemLocation = info.systemLocation();
#endif
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        device.serialNumber = info.serialNumber();
#ifdef Q_OS_LINUX
        // The serial core gives every ttyS node a "type"; 0 means no UART
        // was found behind it, so opening it would only ever fail.
        if (info.portName().startsWith(QLatin1String("ttyS"))) {
            QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(info.portName()));
            // If the file cannot be read the node is not marked as phantom and keeps its place in
            // the order.
            if (type.open(QIODevice::ReadOnly))
                device.phantom = type.readAll().trimmed() == "0";
        }
#endif
        devices.append(device);
    }
    return devices;
}

QString explicitPortPath(const KeyValueStore &store, int portNumber)
{
    return store.read(QStringLiteral("Ports"), QString::number(portNumber), QString());
}

QList<PortMapping> mapPortsNow(const KeyValueStore &store)
{
    const PortSystem system = currentPortSystem();
    // One listing serves every number, so a device plugged in meanwhile cannot shift the positions
    // halfway through.
    const QList<SerialDevice> listed = listSerialDevices();
    QList<PortMapping> mappings;
    mappings.reserve(PortNumbers);
    for (int n = 1; n <= PortNumbers; ++n) {
        const QString explicitPath = system == PortSystem::Linux ? explicitPortPath(store, n) : QString();
        PortMapping mapping = mapPort(n, system, explicitPath, listed);

        // An explicit mapping is usually a link (/dev/serial/by-id/...): find
        // the listed device it points at, or at least tell whether it is there.
        if (mapping.explicitMapping && !mapping.present) {
            const QFileInfo file(mapping.device);
            const QString target = file.canonicalFilePath();
            for (const SerialDevice &device : listed) {
                // The canonical path is empty when the file does not exist or the link dangles;
                // the check keeps that from matching an entry without a location.
                if (!target.isEmpty() && device.systemLocation == target) {
                    mapping.listed = device;
                    break;
                }
            }
            // exists() follows links, so a dangling link is absent. A path that exists without a
            // listed device is present with `listed` empty.
            mapping.present = file.exists();
        }
        mappings.append(mapping);
    }
    return mappings;
}

QStringList portEntries(const KeyValueStore &store)
{
    QStringList entries;
    // The texts are passed on untrimmed and on every system, unlike in mapPortsNow, which reads
    // them for the Linux rule only.
    for (int n = 1; n <= PortNumbers; ++n)
        entries << explicitPortPath(store, n);
    return entries;
}

} // namespace oxel
