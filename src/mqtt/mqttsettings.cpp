/*
 * Moves the broker settings between the key-value store and a plain struct, and works out the
 * client id to connect with. Flags are kept as the words "true" and "false", and a missing key
 * takes the default that restore() passes along. An id left empty stays empty in the store;
 * effectiveClientId() derives one from host, user and profile each time it is asked.
 */
#include "mqtt/mqttsettings.h"

#include "mqtt/mqtttopics.h"
#include "platform/seams/keyvaluestore.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace oxel {

namespace {

QString section()
{
    return QLatin1String(MqttSettings::Section);
}

// Case and outer blanks do not matter, and "1" and "0" count too. Other text gives the fallback:
// "ja" under "Enabled" reads as false, under "Retain" as true.
bool readBool(const KeyValueStore &store, const QString &key, bool fallback)
{
    const QString text =
        store.read(section(), key, fallback ? QStringLiteral("true") : QStringLiteral("false"))
            .trimmed()
            .toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

// Drops other characters instead of replacing them: "Büro PC" becomes "BroPC".
QString plain(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
            c == QLatin1Char('_'))
            out += c;
    }
    return out;
}

} // namespace

// The topic's default is set here, not in the header, which therefore need not include
// mqtttopics.h.
MqttSettings::MqttSettings()
    : topic(QLatin1String(MqttTopics::FactoryPrefix))
{
}

MqttSettings MqttSettings::restore(const KeyValueStore &store)
{
    MqttSettings s;
    s.enabled = readBool(store, QStringLiteral("Enabled"), false);
    s.url = store.read(section(), QStringLiteral("Url"), s.url).trimmed();
    s.topic = store.read(section(), QStringLiteral("Topic"), s.topic).trimmed();
    s.clientId = store.read(section(), QStringLiteral("ClientId"), {}).trimmed();
    // User name and password are not trimmed, unlike the other texts, since blanks may belong to
    // them.
    s.username = store.read(section(), QStringLiteral("Username"), {});
    s.password = store.read(section(), QStringLiteral("Password"), {});
    s.caFile = store.read(section(), QStringLiteral("CaFile"), {}).trimmed();
    s.retain = readBool(store, QStringLiteral("Retain"), true);
    return s;
}

void MqttSettings::store(KeyValueStore &store) const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    store.write(section(), QStringLiteral("Enabled"), flag(enabled));
    store.write(section(), QStringLiteral("Url"), url);
    store.write(section(), QStringLiteral("Topic"), topic);
    store.write(section(), QStringLiteral("ClientId"), clientId);
    store.write(section(), QStringLiteral("Username"), username);
    store.write(section(), QStringLiteral("Password"), password);
    store.write(section(), QStringLiteral("CaFile"), caFile);
    store.write(section(), QStringLiteral("Retain"), flag(retain));
}

QString MqttSettings::defaultClientId(const QString &machine, const QString &user)
{
    // An id of up to 23 characters stays whole. "workstation-07" and "operator" give 28, so the
    // first 16 ("oxel-workstation"), a '-' and six hex digits remain, 23 in all. The hash covers
    // the names before reduction, with a line break between them so that "ab", "c" and "a", "bc"
    // differ.
    QString id = QStringLiteral("oxel-") + plain(machine) + QLatin1Char('-') + plain(user);
    if (id.size() > 23) {
        // Cut, but keep what tells two long names apart.
        const QByteArray hash =
            QCryptographicHash::hash((machine + QLatin1Char('\n') + user).toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(6);
        id = id.left(16) + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    return id;
}

QString MqttSettings::effectiveClientId(const QString &profile) const
{
    // An id the operator set is used as it stands, neither reduced nor cut.
    if (!clientId.isEmpty())
        return clientId;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // Two profiles of one user on one PC are two programs on the broker.
    return defaultClientId(QSysInfo::machineHostName(),
                           profile.isEmpty() ? user : user + QLatin1Char('-') + profile);
}

} // namespace oxel
