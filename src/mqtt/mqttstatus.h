#pragma once

// Where the broker output stands, and the one German line the menu shows
// for it: off, connecting, connected, or what went wrong (and whether it is
// tried again by itself).

#include <QMetaType>
#include <QString>

namespace oxel {

struct MqttStatus
{
    enum class State : quint8 { Off, Connecting, Connected, Failed };
    enum class Failure : quint8 {
        None,
        // Settings that no retry mends; the operator has to change them.
        InvalidUrl,
        WebSocketsUnsupported,
        InvalidTopic,
        // Faults of the way to the broker or of the broker; retried.
        NameUnknown,
        Refused,
        NoAnswer,
        Dropped,
        BadCredentials,
        NotAuthorized,
        Tls,
        Other,
    };

    State state = State::Off;
    Failure failure = Failure::None;
    // The broker as "host:port" (the URL as written for InvalidUrl, the
    // prefix for InvalidTopic).
    QString broker;
    // The library's or the system's own words, for Tls and Other.
    QString detail;

    // True for the failures that a retry may mend.
    bool retried() const;
    QString text() const;

    friend bool operator==(const MqttStatus &, const MqttStatus &) = default;
};

} // namespace oxel

Q_DECLARE_METATYPE(oxel::MqttStatus)
