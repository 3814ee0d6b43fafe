/*
 * Reads and writes the broker settings as text in one section of the key-value store and derives
 * the client id from them. Text that is not understood gives way to a default instead of an error.
 * The installation id goes its own way: restore() accepts only a well-formed one,
 * keptInstallationId() makes and saves one where that came back empty, and effectiveClientId()
 * mixes it into the hash behind the generated client id.
 */
#include "mqtt/mqttsettings.h"

#include "mqtt/mqtttopics.h"
#include "platform/seams/keyvaluestore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>

namespace oxel {

namespace {

QString section()
{
    return QLatin1String(MqttSettings::Section);
}

// Takes true, false, 1 and 0 in any case and with blanks around them; other text, such as "yes" or
// an empty entry, yields the fallback.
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

// Keeps ASCII letters, digits, '-' and '_' and drops the rest without a substitute: "Büro PC"
// becomes "BroPC".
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

// Capitals fail here, so restore() lowers the text first.
bool isInstallationId(const QString &text)
{
    if (text.size() != 8)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

MqttSettings::Protocol readProtocol(const KeyValueStore &store)
{
    const QString text = store.read(section(), QStringLiteral("Protocol"), {}).trimmed().toLower();
    if (text == QLatin1String("5") || text == QLatin1String("5.0"))
        return MqttSettings::Protocol::V5;
    if (text == QLatin1String("3.1.1") || text == QLatin1String("3"))
        return MqttSettings::Protocol::V311;
    return MqttSettings::Protocol::Auto;
}

} // namespace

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
    // User name and password are not trimmed, since blanks may belong to them.
    s.username = store.read(section(), QStringLiteral("Username"), {});
    s.password = store.read(section(), QStringLiteral("Password"), {});
    s.caFile = store.read(section(), QStringLiteral("CaFile"), {}).trimmed();
    s.retain = readBool(store, QStringLiteral("Retain"), true);
    s.protocol = readProtocol(store);
    const QString id = store.read(section(), QStringLiteral("InstallationId"), {}).trimmed().toLower();
    if (isInstallationId(id))
        s.installationId = id;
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
    store.write(section(), QStringLiteral("Protocol"), protocolName(protocol));
    // An empty id is not written, so settings without one leave the id already in the store alone.
    if (!installationId.isEmpty())
        store.write(section(), QStringLiteral("InstallationId"), installationId);
}

QString MqttSettings::protocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::V5: return QStringLiteral("5");
    case Protocol::V311: return QStringLiteral("3.1.1");
    case Protocol::Auto: break;
    }
    return QStringLiteral("auto");
}

QString MqttSettings::keptInstallationId(KeyValueStore &store)
{
    QString kept = restore(store).installationId;
    if (!kept.isEmpty())
        return kept;
    // A 32-bit random number in hex, padded with zeros to eight digits so that isInstallationId()
    // accepts it at the next read: 48879 becomes "0000beef".
    QString made = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    store.write(section(), QStringLiteral("InstallationId"), made);
    store.sync();
    return made;
}

// The 23 characters are 5 for "oxel-", up to 9 of the name, 1 for the dash and 8 hash digits.
// "Anzeige-PC 01" gives "oxel-Anzeige-P-" and the digits; a name with no usable character is left
// out with its dash, which makes 13. The hash takes the uncut machine name, so names alike in
// their first nine characters still lead to different hash input.
QString MqttSettings::defaultClientId(const QString &machine, const QString &uniqueParts)
{
    const QByteArray hash = QCryptographicHash::hash((machine + QLatin1Char('\n') + uniqueParts).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(8);
    QString name = plain(machine).left(9);
    return QStringLiteral("oxel-") + (name.isEmpty() ? QString() : name + QLatin1Char('-')) +
           QString::fromLatin1(hash);
}

// An id set by the operator is used unchanged. For the generated one, the order of the parts and
// the newlines between them belong to the hash input: changing either gives existing installations
// a new client id at the broker.
QString MqttSettings::effectiveClientId(const QString &profile) const
{
    if (!clientId.isEmpty())
        return clientId;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // The installation's own id tells apart what the names cannot (USER
    // unset, one image on many PCs); the machine id tells apart the clones
    // of a settings store.
    const QStringList parts{installationId, QString::fromLatin1(QSysInfo::machineUniqueId()), user, profile};
    return defaultClientId(QSysInfo::machineHostName(), parts.join(QLatin1Char('\n')));
}

} // namespace oxel
