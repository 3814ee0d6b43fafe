#pragma once

// Which system device stands behind each number 1..16 of the port list.
// Windows: "COMn". Linux: the number's explicit mapping in the settings store
// (section "Ports", key "n") wins; otherwise the n-th serial device the system
// lists, USB adapters first (ttyUSB, then ttyACM), then ttyS, then any other
// kind, each kind in natural order, ttyS nodes without a UART left out.

#include <QList>
#include <QString>
#include <QStringList>

namespace oxel {

class KeyValueStore;

inline constexpr int PortNumbers = 16;

// One serial device as the system lists it.
struct SerialDevice
{
    QString systemLocation; // "/dev/ttyUSB0", "COM3"
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool phantom = false; // a ttyS node with no hardware behind it
};

enum class PortSystem { Windows, Linux };

struct PortMapping
{
    QString device; // what to open; empty when no device stands behind the number
    bool explicitMapping = false;
    bool present = false; // the device is there now
    SerialDevice listed;  // the system's entry for it, when present
};

// The mapping rule itself, with everything it depends on passed in.
// `explicitPath` is the store's value for the number (empty when none).
PortMapping mapPort(int portNumber, PortSystem system, const QString &explicitPath,
                    const QList<SerialDevice> &listed);

// The port list entry's tool tip for number 1..16.
QString portToolTip(int portNumber, const PortMapping &mapping);

// The same, on this system now, for every number 1..16 at once (index 0 is
// number 1): lists the serial devices once and reads the explicit mappings
// from `store`.
PortSystem currentPortSystem();
QList<SerialDevice> listSerialDevices();
QString explicitPortPath(const KeyValueStore &store, int portNumber);
QList<PortMapping> mapPortsNow(const KeyValueStore &store);

// The store's "Ports" entries for numbers 1..16 as written (index 0 is
// number 1): device paths, network addresses or empty.
QStringList portEntries(const KeyValueStore &store);

} // namespace oxel
