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

// Whether `line` (without its CRLF) is METHOD SP origin-form target SP HTTP/1.x.
bool isRequestLine(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return false;
    for (const char c : parts[1])
        if (c <= ' ' || c == 127)
            return false;
    return true;
}

// What can be told of a head before its end: a line that ends in a bare LF,
// a method that is no token (a TLS hello, binary), a request line that is
// whole and wrong. Such a head is refused at once, not when it times out.
bool isBadStart(QByteArrayView window)
{
    for (qsizetype i = window.indexOf('\n'); i >= 0; i = window.indexOf('\n', i + 1))
        if (i == 0 || window[i - 1] != '\r')
            return true;
    const qsizetype space = window.indexOf(' ');
    for (const char c : window.first(space < 0 ? window.size() : space))
        if (!isTokenChar(c))
            return true;
    const qsizetype lineEnd = window.indexOf("\r\n");
    return lineEnd >= 0 && !isRequestLine(window.first(lineEnd).toByteArray());
}

RequestHead verdict(RequestHead::Verdict v)
{
    RequestHead head;
    head.verdict = v;
    return head;
}

// Bytes of the empty lines before the request line, which a server
// should ignore (a client may send a CRLF after an earlier request's body).
qsizetype leadingEmptyLines(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (bytes.sliced(at).startsWith("\r\n"))
        at += 2;
    return at;
}

// A field value holds no control character but the tab (a NUL among them,
// which a program behind a proxy may take as the value's end).
bool isFieldValue(QByteArrayView value)
{
    for (const char c : value)
        if ((quint8(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

} // namespace

RequestHead readRequestHead(QByteArrayView buffered, const HeadLimits &limits)
{
    using V = RequestHead::Verdict;
    const QByteArrayView limited = buffered.first(std::min(buffered.size(), limits.maxBytes));
    const qsizetype lead = leadingEmptyLines(limited);
    const QByteArrayView window = limited.sliced(lead);
    const qsizetype found = window.indexOf("\r\n\r\n");
    if (found < 0) {
        // A CR that may start the next empty line or the request line's end.
        if (window != "\r" && isBadStart(window))
            return verdict(V::BadRequest);
        return verdict(buffered.size() >= limits.maxBytes ? V::TooLarge : V::Incomplete);
    }
    const qsizetype end = lead + found;

    // Lines end in CRLF; the last one's CRLF is the start of the blank line.
    QList<QByteArray> lines = window.first(found).toByteArray().split('\n');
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
    if (!isRequestLine(lines.front()))
        return verdict(V::BadRequest);
    const QList<QByteArray> parts = lines.front().split(' ');
    head.method = parts[0];
    head.http11 = parts[2] == "HTTP/1.1";
    head.path = parts[1];
    for (const char stop : {'?', '#'}) {
        const qsizetype at = head.path.indexOf(stop);
        if (at >= 0)
            head.path.truncate(at);
    }

    QByteArray upgrade;
    QByteArray connection;
    bool hasBody = false;
    bool chunked = false;
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon, no bare CR.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)) ||
            !isFieldValue(QByteArrayView(line).sliced(colon + 1)))
            return verdict(V::BadRequest);
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "host") {
            head.host = value;
            ++head.hostFields;
        } else if (name == "sec-websocket-key")
            head.webSocketKey = value;
        else if (name == "sec-websocket-version")
            head.webSocketVersion = value;
        else if (name == "origin")
            head.origin = value;
        else if (name == "upgrade")
            upgrade = value;
        else if (name == "connection")
            connection = value;
        else if (name == "authorization")
            head.authorization = value;
        else if (name == "transfer-encoding" || (name == "content-length" && value != "0")) {
            hasBody = true;
            chunked = chunked || name == "transfer-encoding";
            bool ok = false;
            contentLength = name == "content-length" ? value.toLongLong(&ok) : -1;
            if (!ok || contentLength < 0)
                chunked = true;
        }
    }

    // The control API is the one path that takes a body: a POST of a
    // declared length within the limit.
    if (head.method == "POST" && head.path.startsWith("/api/")) {
        if (chunked || contentLength > limits.maxBodyBytes)
            return verdict(V::BodyNotAllowed);
        head.bodyLength = contentLength;
        head.verdict = V::Ok;
        return head;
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
