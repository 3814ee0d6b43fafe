#pragma once

// The broker output as kept in the settings store, section "Mqtt":
// "Enabled" ("false"), "Url" ("mqtt://localhost:1883"), "Topic"
// ("oxel/board"), "ClientId" (empty: made from this computer's name, the
// user's and the profile's), "Username", "Password", "CaFile" (the certificates to trust for
// mqtts://; empty: the system's), "Retain" ("true": board, lines and status
// stay on the broker for subscribers yet to come).

#include <QString>

namespace oxel {

class KeyValueStore;

struct MqttSettings
{
    static constexpr auto Section = "Mqtt";
    static constexpr auto FactoryUrl = "mqtt://localhost:1883";

    bool enabled = false;
    QString url = QLatin1String(FactoryUrl);
    QString topic;
    QString clientId;
    QString username;
    QString password;
    QString caFile;
    bool retain = true;

    MqttSettings();

    static MqttSettings restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

    // The client id when none is set: "oxel-" and the computer's and the
    // user's names (and the profile's, for one of --profile), reduced to letters, digits, '-' and '_' and to
    // 23 characters (the most every broker must take), so two programs on one broker never push each other
    // off it.
    static QString defaultClientId(const QString &machine, const QString &user);
    QString effectiveClientId(const QString &profile) const;

    friend bool operator==(const MqttSettings &, const MqttSettings &) = default;
};

} // namespace oxel
