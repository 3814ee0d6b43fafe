#pragma once

// Reads the head of an HTTP request (request line and header fields) from
// what a connection has sent so far, within fixed limits, before anything
// else sees the request. Pure: works on bytes.

#include <QByteArray>
#include <QByteArrayView>

namespace oxel {

struct RequestHead
{
    enum class Verdict : quint8 {
        Incomplete,       // no blank line yet, and still within the limits
        Ok,               // a GET or HEAD without a body, or a POST to /api/ with a small one
        BadRequest,       // 400: not HTTP/1.x, or malformed
        TooLarge,         // 431: the head passes the byte or line limit
        MethodNotAllowed, // 405
        BodyNotAllowed,   // 413: a request that announces a body
    };

    Verdict verdict = Verdict::Incomplete;
    QByteArray method;
    // The path of the target, without query or fragment, still percent-encoded.
    QByteArray path;
    QByteArray host;
    // Host fields the head carried (HTTP/1.1 asks for exactly one).
    int hostFields = 0;
    bool http11 = false;
    bool webSocketUpgrade = false;
    // For a WebSocket handshake: Sec-WebSocket-Key and -Version, and the
    // page's Origin (empty when none was sent).
    QByteArray webSocketKey;
    QByteArray webSocketVersion;
    QByteArray origin;
    // The Authorization field (the control API's token), as sent.
    QByteArray authorization;
    // Bytes of the head, the closing blank line included.
    qsizetype length = 0;
    // Bytes of the body that follow the head (a POST to the control API),
    // and the body once the gate has read it.
    qsizetype bodyLength = 0;
    QByteArray body;
};

struct HeadLimits
{
    qsizetype maxBytes = 8 * 1024;
    int maxFields = 64;
    // The largest body of a POST to the control API (/api/...); no other
    // request may carry one.
    qsizetype maxBodyBytes = 1024;
};

RequestHead readRequestHead(QByteArrayView buffered, const HeadLimits &limits = {});

} // namespace oxel
