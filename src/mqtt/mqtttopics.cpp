/*
 * Builds the board's topic names from one prefix. Callers test the prefix with validPrefix()
 * first, because under() tidies it but does not reject it; both go through normalisedPrefix(), so
 * what is judged is what is used. retained() then lists the names that can hold a retained
 * message.
 */
#include "mqtt/mqtttopics.h"

#include "web/boardjson.h"

namespace oxel {

QString MqttTopics::normalisedPrefix(const QString &prefix)
{
    QString p = prefix.trimmed();
    // Several slashes go, not just one: "oxel/board//" gives "oxel/board", and "/" alone gives the
    // empty text that validPrefix() rejects.
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool MqttTopics::validPrefix(const QString &prefix)
{
    const QString p = normalisedPrefix(prefix);
    // The topics' UTF-8 must fit MQTT's 16-bit length with room for "/cells/LabB23".
    return !p.isEmpty() && !p.contains(QLatin1Char('+')) && !p.contains(QLatin1Char('#')) &&
           !p.contains(QChar(0)) && p.toUtf8().size() < 65000;
}

MqttTopics MqttTopics::under(const QString &prefix)
{
    const QString p = normalisedPrefix(prefix);
    MqttTopics topics;
    topics.board = p + QStringLiteral("/board");
    topics.changes = p + QStringLiteral("/changes");
    const QString cells = p + QStringLiteral("/cells/");
    for (int i = 0; i < Board::Cells; ++i) {
        topics.cells[size_t(i)] = cells + QString::fromLatin1(elementName(cellId(i)));
        topics.separators[size_t(i)] = cells + QString::fromLatin1(elementName(separatorId(i)));
    }
    // Topics count from 1, the array from 0: lines[0] goes to "/lines/1".
    for (size_t i = 0; i < topics.lines.size(); ++i)
        topics.lines[i] = p + QStringLiteral("/lines/") + QString::number(i + 1);
    topics.screen = p + QStringLiteral("/screen");
    topics.status = p + QStringLiteral("/status");
    return topics;
}

QStringList MqttTopics::retained() const
{
    // The changes topic is left out, as its messages are not retained.
    QStringList out{board, screen, status};
    for (const QString &line : lines)
        out.append(line);
    for (int i = 0; i < Board::Cells; ++i)
        out << cells[size_t(i)] << separators[size_t(i)];
    return out;
}

QStringList MqttTopics::retainedUnder(const QString &prefix)
{
    return under(prefix).retained();
}

} // namespace oxel
