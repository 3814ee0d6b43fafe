/*
 * Turns a broker's address into a BrokerUrl and back, and finds or cuts the user info in a text.
 * parseBrokerUrl relies on QUrl and refuses parts that BrokerUrl has no field for. userInfoSpan
 * scans the raw text itself, so withoutUserInfo and hasUserInfo also work on texts that
 * parseBrokerUrl refuses.
 */
#include "mqtt/brokerurl.h"

#include <QUrl>

#include <utility>

namespace oxel {

QString BrokerUrl::hostPort() const
{
    // The host is stored without brackets; a colon in it marks an IPv6 address, so ::1 with port
    // 1883 gives [::1]:1883.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shownHost + QLatin1Char(':') + QString::number(port);
}

QString BrokerUrl::toString() const
{
    const QString scheme = transport == Transport::Tcp
                               ? (tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"))
                               : (tls ? QStringLiteral("wss") : QStringLiteral("ws"));
    return scheme + QStringLiteral("://") + hostPort() + path;
}

namespace {

// Where the user info of `text` starts and how long it is with its '@'
// (length 0 for none): between "scheme://" and the last '@' before the
// host's end.
std::pair<qsizetype, qsizetype> userInfoSpan(const QString &text)
{
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = text.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(c, start);
        if (at >= 0 && at < end)
            end = at;
    }
    // With end at 0, end - 1 would be -1, which lastIndexOf takes as the last character: "/a@b"
    // would then seem to have user info.
    const qsizetype at = end > start ? text.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
    if (at < start)
        return {start, 0};
    return {start, at + 1 - start};
}

} // namespace

QString withoutUserInfo(const QString &text)
{
    const auto [start, length] = userInfoSpan(text);
    return length ? QString(text).remove(start, length) : text;
}

bool hasUserInfo(const QString &text)
{
    return userInfoSpan(text).second > 0;
}

std::optional<BrokerUrl> parseBrokerUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    BrokerUrl broker;
    const QString scheme = url.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("mqtt")) {
        defaultPort = 1883;
    } else if (scheme == QLatin1String("mqtts")) {
        broker.tls = true;
        defaultPort = 8883;
    } else if (scheme == QLatin1String("ws")) {
        broker.transport = BrokerUrl::Transport::WebSockets;
        defaultPort = 80;
    } else if (scheme == QLatin1String("wss")) {
        broker.transport = BrokerUrl::Transport::WebSockets;
        broker.tls = true;
        defaultPort = 443;
    } else {
        return std::nullopt;
    }
    const int port = url.port(defaultPort);
    // Refuses an explicit port 0 and keeps the cast to quint16 below lossless.
    if (port < 1 || port > 65535)
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (broker.transport == BrokerUrl::Transport::Tcp) {
        if (!path.isEmpty() && path != QLatin1String("/"))
            return std::nullopt;
    } else {
        broker.path = path.isEmpty() ? QStringLiteral("/") : path;
    }
    // FullyEncoded gives an international name in its ASCII (punycode) form.
    broker.host = url.host(QUrl::FullyEncoded);
    broker.port = quint16(port);
    return broker;
}

} // namespace oxel
