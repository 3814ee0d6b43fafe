/*
 * Builds whole HTTP answers as one byte array, ready to be written to a socket. plainAnswer()
 * fills in the type and cache rule and goes through httpAnswer(), which adds securityHeaders() to
 * each answer. The host is checked before it enters the content policy.
 */
#include "web/httpheaders.h"

namespace oxel {

namespace {

// A host name or address with an optional port, nothing that could end the
// header's directive.
bool isPlainHost(const QByteArray &host)
{
    // An empty host fails too, which is how answers made without a request's host come out.
    if (host.isEmpty() || host.size() > 255)
        return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

HeaderList securityHeaders(const QByteArray &host)
{
    QByteArray connect = "'self'";
    if (isPlainHost(host))
        connect += " ws://" + host;
    return {
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "font-src 'self'; connect-src " +
             connect + "; base-uri 'none'; form-action 'none'"},
    };
}

QByteArray httpAnswer(int status, const QByteArray &reason, const QByteArray &type, const QByteArray &body,
                      const QByteArray &cache, const QByteArray &host, const HeaderList &extra, bool head)
{
    QByteArray out;
    out.reserve(600 + (head ? 0 : body.size()));
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    // The body's full size also for HEAD, where the body itself is left out.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: " + cache + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &[name, value] : securityHeaders(host))
        out += name + ": " + value + "\r\n";
    // Names and values are written as they are, so the caller must keep line breaks out of them.
    for (const auto &[name, value] : extra)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!head)
        out += body;
    return out;
}

QByteArray plainAnswer(int status, const QByteArray &reason, const QByteArray &text, const HeaderList &extra,
                       bool head)
{
    // The added newline is part of the body and counts in its length: a text of 21 bytes is
    // announced as 22.
    return httpAnswer(status, reason, "text/plain; charset=utf-8", text + '\n', "no-store", {}, extra, head);
}

} // namespace oxel
