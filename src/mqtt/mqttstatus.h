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
        CredentialsInUrl,
        // Faults of the way to the broker or of the broker; retried.
        NameUnknown,
        Refused,
        NoAnswer,
        Dropped,
        BadCredentials,
        NotAuthorized,
        // The broker closed the connection (before or after its answer).
        Closed,
        // Closed right after the program's first bytes on mqtt://: most
        // likely a port that expects TLS.
        ClosedPlainOnTls,
        // Another client with the same client id took the session over (the
        // broker said so), or the broker keeps closing it right after it
        // came up (what a 3.1.1 broker does then): retried after a long wait.
        SessionTakenOver,
        SessionTakenOverLikely,
        // Connected, but the broker takes no message of this account under
        // the prefix (MQTT 5 says so; the prefix is the detail).
        PublishDenied,
        // What answered sent something that is no MQTT.
        NotMqtt,
        // The broker refuses MQTT 5 and 3.1.1 alike (or the one asked for).
        ProtocolRefused,
        // Retried: the file may be put in place meanwhile.
        CaFileUnreadable,
        TlsUnknownCa,
        TlsHostMismatch,
        TlsExpired,
        TlsNotYetValid,
        TlsNotSpoken,
        Tls,
        Other,
    };

    State state = State::Off;
    Failure failure = Failure::None;
    // The broker as "host:port" (the URL as written, without any user name
    // or password, for InvalidUrl and CredentialsInUrl; the prefix for
    // InvalidTopic).
    QString broker;
    // The library's or the system's own words, for Tls and Other; the file
    // for CaFileUnreadable; the protocol asked for, for ProtocolRefused.
    QString detail;

    // True for the failures that a retry may mend.
    bool retried() const;
    QString text() const;

    friend bool operator==(const MqttStatus &, const MqttStatus &) = default;
};

} // namespace oxel

Q_DECLARE_METATYPE(oxel::MqttStatus)
