#pragma once

// The one way in which the network writes: switching what the audience
// sees. GET /api/screen answers {"screen": "...", "text": "..."}; POST
// /api/screen with a body of the same form switches. Both need
// "Authorization: Bearer <token>"; while control is off, /api/* and the
// control page are 404. Pure request-to-answer logic (tested without
// sockets); the server hands it each request on its own thread and the
// switch it asks for goes to the GUI thread.
//
// Checks, in order: off (404), an address that guessed wrong too often
// (429 for a minute), a POST from a page of another origin (403), the
// token (401, compared in constant time), the body (413 past 1 KiB, 400
// with the reason for anything that is not a known screen or a message of
// up to 3 lines and 200 characters).

#include "intermission/shown.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

namespace oxel {

struct ControlSettings
{
    bool enabled = false;
    // URL-safe base64 of random bytes (makeToken); empty: nothing matches.
    QByteArray token;
    // Origins besides the server's own whose pages may switch.
    QList<QByteArray> allowedOrigins;

    // 32 bytes from the system's random source: 256 bits.
    static QByteArray makeToken();
};

struct ControlRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QByteArray origin;
    QByteArray authorization;
    QByteArray body;
    // The peer's address as text, for the rate limit and the log.
    QString peer;
};

struct ControlState
{
    Shown shown = Shown::Board;
    QString message;
};

struct ControlAnswer
{
    int status = 404;
    QByteArray reason = "Not Found";
    QByteArray type = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // What to show, when the request switches.
    std::optional<ControlState> switchTo;
};

class ControlApi
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr qsizetype MaxBodyBytes = 1024;
    // More wrong tokens than this in a minute from one address get 429.
    static constexpr int MaxFailuresPerMinute = 10;

    explicit ControlApi(ControlSettings settings = {});

    void setSettings(ControlSettings settings) { m_settings = std::move(settings); }
    const ControlSettings &settings() const { return m_settings; }

    // Whether `path` is the API's or the control page's (answered here,
    // also while control is off: then with 404).
    static bool handles(const QByteArray &path);

    ControlAnswer answer(const ControlRequest &request, const ControlState &current, Clock::time_point now);

    // {"screen": "...", "text": "..."}.
    static QByteArray stateJson(const ControlState &state);

private:
    bool tokenMatches(const QByteArray &authorization) const;
    bool blocked(const QString &peer, Clock::time_point now);
    // Notes a failed token; true when the address is blocked from now on.
    bool failed(const QString &peer, Clock::time_point now);

    ControlSettings m_settings;
    struct Failures
    {
        std::deque<Clock::time_point> times;
        std::optional<Clock::time_point> blockedUntil;
    };
    QHash<QString, Failures> m_failures;
};

} // namespace oxel
