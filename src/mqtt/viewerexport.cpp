/*
 * Writes a browser copy of the board pages into a folder, taking the sources from the program's
 * built-in resources. write() first checks the broker, the topic and the browser client, and only
 * then touches the disk. The two pages pass through brokerPage(), which puts the connection data
 * in; the scripts, the style sheet and the licence are copied as they are. The first failure ends
 * the export with its text in error, and files written before it stay in the folder.
 */
#include "mqtt/viewerexport.h"

#include "mqtt/mqtttopics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace oxel {

namespace {

// Escapes quotes as well as angle brackets and ampersands, so a value cannot end the attribute it
// is put into.
QByteArray attribute(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// With content given, those bytes are written and from is not read, which is why the pages pass an
// empty one. error must point to a string, as the failing branches write through it.
bool copy(const QString &from, const QString &to, const QByteArray *content, QString *error)
{
    QByteArray bytes;
    if (content) {
        bytes = *content;
    } else {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1 fehlt in dieser Programmversion.").arg(QFileInfo(from).fileName());
            return false;
        }
        bytes = source.readAll();
    }
    // QSaveFile collects the bytes in a temporary file and puts it in place at commit(), so a
    // failed write leaves an earlier export of the file as it was.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        *error = QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(to, target.errorString());
        return false;
    }
    return true;
}

} // namespace

bool ViewerExport::haveClient()
{
    return QFile::exists(QStringLiteral(":/viewer/mqtt.min.js"));
}

QByteArray ViewerExport::brokerPage(const QByteArray &page, const BrokerUrl &broker, const QString &topic)
{
    // The tag is left open at its end so that further attributes, such as defer, do not stop it
    // from matching.
    const QByteArray script = QByteArrayLiteral("<script src=\"app.js\"");
    // The insertion goes ahead of the app.js tag because deferred scripts run in document order,
    // and the client has to come first among them.
    const QByteArray inserted = QByteArrayLiteral("<meta name=\"oxel-broker\" content=\"") +
                                attribute(broker.toString()) +
                                QByteArrayLiteral("\">\n<meta name=\"oxel-topic\" content=\"") +
                                attribute(MqttTopics::normalisedPrefix(topic)) +
                                QByteArrayLiteral("\">\n<script src=\"mqtt.min.js\" defer></script>\n");
    QByteArray out = page;
    const qsizetype at = out.indexOf(script);
    // An empty result tells write() that the page has no place for the insertion.
    if (at < 0)
        return {};
    out.insert(at, inserted);
    return out;
}

bool ViewerExport::write(const QString &folder, const BrokerUrl &broker, const QString &topic, QString *error)
{
    if (broker.transport != BrokerUrl::Transport::WebSockets) {
        *error =
            QStringLiteral("Browser erreichen den Broker nur über WebSockets: bitte eine Adresse mit ws:// "
                           "oder wss:// angeben.");
        return false;
    }
    if (!MqttTopics::validPrefix(topic)) {
        *error = QStringLiteral("Das Thema „%1“ ist ungültig (nicht leer, ohne + und #).").arg(topic);
        return false;
    }
    if (!haveClient()) {
        *error = QStringLiteral(
            "Diese Programmversion enthält den MQTT-Client für Browser nicht (er wird beim Bauen "
            "mit npm geholt, von tools/run.sh nicht: ein Build mit OXEL_PACKAGES=\"run test\" "
            "tools/prepare.sh build, oder mit cmake -DOXEL_MQTT_BROWSER_CLIENT=ON, holt ihn).");
        return false;
    }
    const QDir dir(folder);
    // mkpath() also succeeds when the folder is there already, so an export can be repeated into
    // the same place.
    if (!QDir().mkpath(dir.absolutePath())) {
        *error = QStringLiteral("Der Ordner %1 lässt sich nicht anlegen.").arg(folder);
        return false;
    }
    for (const char *name : {"index.html", "overlay.html"}) {
        QFile page(QStringLiteral(":/web/") + QLatin1String(name));
        if (!page.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1 fehlt in dieser Programmversion.").arg(QLatin1String(name));
            return false;
        }
        const QByteArray content = brokerPage(page.readAll(), broker, topic);
        if (content.isEmpty()) {
            *error = QStringLiteral("%1 hat kein Skript app.js.").arg(QLatin1String(name));
            return false;
        }
        if (!copy({}, dir.filePath(QLatin1String(name)), &content, error))
            return false;
    }
    for (const char *name : {"app.js", "style.css"}) {
        if (!copy(QStringLiteral(":/web/") + QLatin1String(name), dir.filePath(QLatin1String(name)), nullptr,
                  error))
            return false;
    }
    for (const char *name : {"mqtt.min.js", "mqtt.min.js.LICENSE.md"}) {
        if (!copy(QStringLiteral(":/viewer/") + QLatin1String(name), dir.filePath(QLatin1String(name)),
                  nullptr, error))
            return false;
    }
    return true;
}

} // namespace oxel
