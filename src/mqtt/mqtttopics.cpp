#include "mqtt/mqtttopics.h"

namespace oxel {

QString MqttTopics::normalisedPrefix(const QString &prefix)
{
    QString p = prefix.trimmed();
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool MqttTopics::validPrefix(const QString &prefix)
{
    const QString p = normalisedPrefix(prefix);
    // The topics' UTF-8 must fit MQTT's 16-bit length with room for "/lines/4".
    return !p.isEmpty() && !p.contains(QLatin1Char('+')) && !p.contains(QLatin1Char('#')) &&
           !p.contains(QChar(0)) && p.toUtf8().size() < 65000;
}

MqttTopics MqttTopics::under(const QString &prefix)
{
    const QString p = normalisedPrefix(prefix);
    MqttTopics topics;
    topics.board = p + QStringLiteral("/board");
    topics.changes = p + QStringLiteral("/changes");
    for (size_t i = 0; i < topics.lines.size(); ++i)
        topics.lines[i] = p + QStringLiteral("/lines/") + QString::number(i + 1);
    topics.screen = p + QStringLiteral("/screen");
    topics.status = p + QStringLiteral("/status");
    return topics;
}

} // namespace oxel
