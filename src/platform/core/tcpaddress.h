#pragma once

// A port number that stands for a network address: the settings store's
// "Ports" entry "tcp://host:port" names a serial device server that carries
// the timing device's line as raw bytes over TCP.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace oxel {

struct TcpAddress
{
    QString host; // a name, an IPv4 address or an IPv6 address without brackets
    quint16 port = 0;

    // "host:port", with brackets around an IPv6 address.
    QString text() const;
    friend bool operator==(const TcpAddress &, const TcpAddress &) = default;
};

// True for every entry that means the network, well-formed or not, so that a
// mistyped address is never opened as a device file.
bool isTcpEntry(const QString &entry);

// The address of a "tcp://host:port" entry; nothing when the entry is none or
// is malformed (no host, a port outside 1..65535, anything after the port).
std::optional<TcpAddress> parseTcpAddress(const QString &entry);

// How far the connection behind a port number has come, for its tool tip.
enum class TcpConnection { NotChosen, Connecting, Connected, NotConnected };

// The port list entry's tool tip for a number that stands for a network address.
QString tcpPortToolTip(int portNumber, const QString &entry, TcpConnection connection);

} // namespace oxel
