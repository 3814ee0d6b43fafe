#pragma once

// The headers every answer of the web output carries, and the short plain
// answers the connection gate gives without involving the router.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace oxel {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// nosniff, no referrer, and a content policy that lets a page run only its
// own scripts and styles and talk only to this server (its WebSocket
// included); nothing is fetched from anywhere else. `host` is the request's
// Host header, used for the WebSocket address when it is well formed.
HeaderList securityHeaders(const QByteArray &host);

// A complete HTTP/1.1 answer that closes the connection: status line, the
// content's type and length, the cache rule, the security headers for
// `host`, then `extra`; `head` leaves the body out (for HEAD requests).
QByteArray httpAnswer(int status, const QByteArray &reason, const QByteArray &type, const QByteArray &body,
                      const QByteArray &cache, const QByteArray &host, const HeaderList &extra = {},
                      bool head = false);

// A complete HTTP/1.1 answer with a short text body that closes the
// connection; `head` leaves the body out (for HEAD requests).
QByteArray plainAnswer(int status, const QByteArray &reason, const QByteArray &text,
                       const HeaderList &extra = {}, bool head = false);

} // namespace oxel
