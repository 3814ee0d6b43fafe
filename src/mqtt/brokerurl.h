#pragma once

// A broker's address as the operator writes it: mqtt://host:1883,
// mqtts://host:8883 (TLS), ws://host:8080/mqtt or wss://host/mqtt (MQTT on
// WebSockets, what browsers speak). An IPv6 address goes in brackets.

#include <QString>

#include <optional>

namespace oxel {

struct BrokerUrl
{
    enum class Transport : quint8 { Tcp, WebSockets };

    Transport transport = Transport::Tcp;
    bool tls = false;
    QString host;
    quint16 port = 0;
    // The WebSocket's path ("/" unless given); empty for TCP.
    QString path;

    // "host:port", an IPv6 address in brackets: what the menu and log name.
    QString hostPort() const;
    // The address written back in full, with the port always given.
    QString toString() const;

    friend bool operator==(const BrokerUrl &, const BrokerUrl &) = default;
};

// The address as it may be shown or logged: any user name and password
// ("mqtt://user:pw@host") taken out, also from a text that is no address.
QString withoutUserInfo(const QString &text);
// Whether the text carries a user name or password before its host.
bool hasUserInfo(const QString &text);

// Nothing for a text that is no such address (unknown scheme, no host, a
// port out of range, a user name or query in it: credentials have keys of
// their own). A missing port is the scheme's usual one: 1883, 8883, 80, 443.
std::optional<BrokerUrl> parseBrokerUrl(const QString &text);

} // namespace oxel
