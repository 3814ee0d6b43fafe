#include "web/requesthead.h"

#include <QList>

namespace oxel {

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

// True when the comma-separated list holds `token`, ignoring case.
bool listHas(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray &item : list.toByteArray().split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

RequestHead verdict(RequestHead::Verdict v)
{
    RequestHead head;
    head.verdict = v;
    return head;
}

} // namespace

RequestHead readRequestHead(QByteArrayView buffered, const HeadLimits &limits)
{
    using V = RequestHead::Verdict;
    const QByteArrayView window = buffered.first(std::min(buffered.size(), limits.maxBytes));
    const qsizetype end = window.indexOf("\r\n\r\n");
    if (end < 0)
        return verdict(buffered.size() >= limits.maxBytes ? V::TooLarge : V::Incomplete);

    // Lines end in CRLF; the last one's CRLF is the start of the blank line.
    QList<QByteArray> lines = window.first(end).toByteArray().split('\n');
    if (lines.size() - 1 > limits.maxFields)
        return verdict(V::TooLarge);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].endsWith('\r'))
            return verdict(V::BadRequest);
        lines[i].chop(1);
    }

    RequestHead head;
    head.length = end + 4;

    // Request line: METHOD SP origin-form target SP HTTP/1.x
    const QList<QByteArray> parts = lines.front().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return verdict(V::BadRequest);
    for (const char c : parts[1])
        if (c <= ' ' || c == 127)
            return verdict(V::BadRequest);
    head.method = parts[0];
    head.path = parts[1];
    for (const char stop : {'?', '#'}) {
        const qsizetype at = head.path.indexOf(stop);
        if (at >= 0)
            head.path.truncate(at);
    }

    QByteArray upgrade;
    QByteArray connection;
    bool hasBody = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon, no bare CR.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)) || line.contains('\r'))
            return verdict(V::BadRequest);
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "host")
            head.host = value;
        else if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = value;
        else if (name == "transfer-encoding" || (name == "content-length" && value != "0"))
            hasBody = true;
    }

    if (head.method != "GET" && head.method != "HEAD")
        return verdict(V::MethodNotAllowed);
    if (hasBody)
        return verdict(V::BodyNotAllowed);
    head.webSocketUpgrade = listHas(upgrade, "websocket") && listHas(connection, "upgrade");
    head.verdict = V::Ok;
    return head;
}

} // namespace oxel
