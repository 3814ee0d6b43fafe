#pragma once

// The broker output as kept in the settings store, section "Mqtt":
// "Enabled" ("false"), "Url" ("mqtt://localhost:1883"), "Topic"
// ("oxel/board"), "ClientId" (empty: made from this computer's name and a
// random part of this installation's, "InstallationId", made once and kept
// there), "Username", "Password", "CaFile" (the certificates to trust for
// mqtts://; empty: the system's), "Retain" ("true": board, lines and status
// stay on the broker for subscribers yet to come), "Protocol" ("auto": MQTT
// 5, and 3.1.1 where the broker refuses 5; or "5", "3.1.1").

#include <QString>

namespace oxel {

class KeyValueStore;

struct MqttSettings
{
    static constexpr auto Section = "Mqtt";
    static constexpr auto FactoryUrl = "mqtt://localhost:1883";

    enum class Protocol : quint8 { Auto, V5, V311 };

    bool enabled = false;
    QString url = QLatin1String(FactoryUrl);
    QString topic;
    QString clientId;
    QString username;
    QString password;
    QString caFile;
    bool retain = true;
    Protocol protocol = Protocol::Auto;
    // Eight hex digits, made once per settings store (so per profile).
    QString installationId;

    MqttSettings();

    static MqttSettings restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

    // The store's InstallationId; one is made (random) and stored at once
    // where there is none, so it stays the same from run to run.
    static QString keptInstallationId(KeyValueStore &store);

    // The client id when none is set: "oxel-", the computer's name (letters,
    // digits, '-' and '_', cut to 9) and 8 hex digits of a hash over the
    // installation's id, the system's machine id, the computer's, the user's
    // and the profile's names: at most 23 characters (the most every broker
    // must take), different for two PCs cloned from one image (once either
    // id differs) and for two profiles, so they never push each other off.
    static QString defaultClientId(const QString &machine, const QString &uniqueParts);
    QString effectiveClientId(const QString &profile) const;

    static QString protocolName(Protocol protocol);

    friend bool operator==(const MqttSettings &, const MqttSettings &) = default;
};

} // namespace oxel
