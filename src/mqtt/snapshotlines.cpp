/*
 * Reads two things out of a snapshot's text: the lines through a full JSON parse, the screen
 * through a plain byte search.
 */
#include "mqtt/snapshotlines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace oxel {

std::optional<LineTexts> snapshotLines(const QByteArray &snapshot)
{
    // Text that does not parse ends up as an empty object, which then fails the type test.
    const QJsonObject object = QJsonDocument::fromJson(snapshot).object();
    if (object.value(QLatin1String("type")).toString() != QLatin1String("snapshot"))
        return std::nullopt;
    const QJsonArray given = object.value(QLatin1String("lines")).toArray();
    LineTexts lines;
    if (given.size() != qsizetype(lines.size()))
        return std::nullopt;
    // An entry that is not a string becomes an empty line; it does not reject the snapshot.
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = given.at(qsizetype(i)).toString();
    return lines;
}

QByteArray snapshotScreen(const QByteArray &snapshot)
{
    // The names are plain words: no escapes to undo, no need to parse the rest.
    const QByteArray key(",\"screen\":\"");
    // The key starts with a comma, so the search matches only a member that follows another,
    // written without spaces.
    const qsizetype at = snapshot.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype end = snapshot.indexOf('"', at + key.size());
    return end < 0 ? QByteArray() : snapshot.mid(at + key.size(), end - at - key.size());
}

} // namespace oxel
