/*
 * Decides each control request in one pass through answer(): every check either returns a finished
 * error or lets the request fall through to the next. The current state comes in by reference and
 * is never changed here; a granted POST hands the wanted state back in switchTo, and the caller
 * has to apply it. What outlives a request is the settings and the per-address record of wrong
 * tokens, which blocked() reads and failed() fills. Nothing here locks, so calls on one object
 * must be serialised by its owner.
 */
#include "web/controlapi.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <array>

namespace oxel {

namespace {

constexpr auto Minute = std::chrono::minutes(1);
// Addresses remembered at most, so a flood of made-up peers cannot grow it.
constexpr qsizetype MaxRememberedPeers = 4096;

// The type stays the JSON default of ControlAnswer and switchTo stays empty, so a caller sets only
// what differs.
ControlAnswer json(int status, const QByteArray &reason, const QByteArray &body)
{
    ControlAnswer a;
    a.status = status;
    a.reason = reason;
    a.body = body;
    return a;
}

// Going through QJsonDocument escapes the reason, so quotes in it, or a field name taken from the
// request, cannot break the body.
ControlAnswer problem(int status, const QByteArray &reason, const QString &why)
{
    return json(status, reason,
                QJsonDocument(QJsonObject{{QStringLiteral("error"), why}}).toJson(QJsonDocument::Compact));
}

} // namespace

QByteArray ControlSettings::makeToken()
{
    // Eight 32-bit words are 32 bytes, which base64 without padding turns into 43 characters.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

ControlApi::ControlApi(ControlSettings settings)
    : m_settings(std::move(settings))
{
}

// The match is exact apart from what follows "/api/", so "/apis" is not handled here. A new page
// file needs an entry both here and in the table in answer().
bool ControlApi::handles(const QByteArray &path)
{
    return path.startsWith("/api/") || path == "/api" || path == "/control" || path == "/control.js" ||
           path == "/control.css";
}

// Serves both a GET, with the current state, and a granted POST, with the state it asks for.
QByteArray ControlApi::stateJson(const ControlState &state)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("screen"), shownName(state.shown)},
                                     {QStringLiteral("text"), state.message}})
        .toJson(QJsonDocument::Compact);
}

// Every byte is looked at whatever the first difference, so the time an
// answer takes says nothing about how much of a guess was right.
bool ControlApi::tokenMatches(const QByteArray &authorization) const
{
    const QByteArray prefix("Bearer ");
    // An empty token has to be turned away here: "Bearer " with nothing behind it would otherwise
    // compare equal to it.
    if (m_settings.token.isEmpty() || !authorization.startsWith(prefix))
        return false;
    const QByteArray given = authorization.mid(prefix.size()).trimmed();
    const QByteArray &token = m_settings.token;
    // Starting from the lengths makes a guess that is longer but begins with the whole token fail,
    // although the loop stops at the token's end. A shorter guess is padded with zeros.
    unsigned difference = unsigned(given.size() ^ token.size());
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= unsigned(quint8(token[i]) ^ quint8(i < given.size() ? given[i] : 0));
    return difference == 0;
}

// Tells whether the address is still shut out. The first call at or after the end of the block
// drops its whole entry, so the address starts again with no failures counted.
bool ControlApi::blocked(const QString &peer, Clock::time_point now)
{
    const auto found = m_failures.find(peer);
    if (found == m_failures.end())
        return false;
    const std::optional<Clock::time_point> &until = found->blockedUntil;
    if (!until)
        return false;
    if (now < *until)
        return true;
    m_failures.erase(found);
    return false;
}

bool ControlApi::failed(const QString &peer, Clock::time_point now)
{
    // Only an address not yet in the table can make it grow, so the clean-up, which walks every
    // entry, is left out for known ones.
    if (m_failures.size() >= MaxRememberedPeers && !m_failures.contains(peer)) {
        // Forget those whose minute is over; at worst, everyone.
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = (!it->times.empty() && now - it->times.back() < Minute) ? std::next(it)
                                                                         : m_failures.erase(it);
        if (m_failures.size() >= MaxRememberedPeers)
            m_failures.clear();
    }
    Failures &f = m_failures[peer];
    // A sliding window: times are appended in order, so the expired ones are at the front. A
    // failure exactly 60 seconds old no longer counts.
    while (!f.times.empty() && now - f.times.front() >= Minute)
        f.times.pop_front();
    f.times.push_back(now);
    // With a limit of 10, the first ten wrong tokens within a minute get 401; the eleventh starts
    // the block and is itself answered with 429.
    if (int(f.times.size()) > MaxFailuresPerMinute) {
        f.blockedUntil = now + Minute;
        f.times.clear();
        return true;
    }
    return false;
}

ControlAnswer ControlApi::answer(const ControlRequest &request, const ControlState &current,
                                 Clock::time_point now)
{
    if (!m_settings.enabled)
        return problem(404, "Not Found", QStringLiteral("Steuerung ist aus."));

    if (!request.path.startsWith("/api")) {
        // The page and its files are served without a token and without the block check, so an
        // address that is shut out can still load them.
        if (request.method != "GET" && request.method != "HEAD")
            return problem(405, "Method Not Allowed", QStringLiteral("Nur GET."));
        // The page carries no secret: it takes the token from the address's
        // fragment, which browsers never send.
        static constexpr std::array<std::array<const char *, 3>, 3> Files{{
            {"/control", ":/control/control.html", "text/html; charset=utf-8"},
            {"/control.js", ":/control/control.js", "text/javascript; charset=utf-8"},
            {"/control.css", ":/control/control.css", "text/css; charset=utf-8"},
        }};
        // A path that matches no row leaves the loop and gets the 404 below.
        for (const auto &[path, resource, type] : Files) {
            if (request.path != path)
                continue;
            QFile page(QString::fromLatin1(resource));
            ControlAnswer a = json(200, "OK", page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray());
            a.type = type;
            return a;
        }
    }
    if (request.path != "/api/screen")
        return problem(404, "Not Found", QStringLiteral("Unbekannter Pfad."));

    // Used for the try that starts a block and for those made during it. Retry-After is in seconds
    // and has to agree with Minute.
    auto tooMany = [] {
        ControlAnswer a = problem(429, "Too Many Requests", QStringLiteral("Zu viele falsche Schlüssel."));
        a.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("60")));
        return a;
    };
    // Comes before the token check, so during a block even the right token gets 429. Tries made in
    // that time do not lengthen the block, as failed() is not reached.
    if (blocked(request.peer, now))
        return tooMany();

    const bool post = request.method == "POST";
    if (!post && request.method != "GET" && request.method != "HEAD") {
        ControlAnswer a = problem(405, "Method Not Allowed", QStringLiteral("Nur GET und POST."));
        a.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD, POST")));
        return a;
    }
    // No other page may switch the audience's screen. Clients that send no
    // Origin (a script, a control desk's HTTP action) are no page.
    if (post && !request.origin.isEmpty() && request.origin != "http://" + request.host &&
        !m_settings.allowedOrigins.contains(request.origin))
        return problem(403, "Forbidden", QStringLiteral("Fremde Herkunft."));

    // Only requests that get this far count as wrong guesses; those refused for method or origin
    // do not. A right token does not clear earlier failures.
    if (!tokenMatches(request.authorization)) {
        if (failed(request.peer, now))
            return tooMany();
        ControlAnswer a = problem(401, "Unauthorized", QStringLiteral("Schlüssel fehlt oder ist falsch."));
        a.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
        return a;
    }
    if (!post)
        return json(200, "OK", stateJson(current));

    // The body is looked at only once the token has matched, and its size is checked before it is
    // parsed.
    if (request.body.size() > MaxBodyBytes)
        return problem(413, "Payload Too Large", QStringLiteral("Höchstens %1 Bytes.").arg(MaxBodyBytes));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return problem(400, "Bad Request", QStringLiteral("Kein JSON-Objekt."));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("screen") && it.key() != QLatin1String("text"))
            return problem(400, "Bad Request", QStringLiteral("Unbekanntes Feld: %1").arg(it.key()));
    if (object.isEmpty())
        return problem(400, "Bad Request", QStringLiteral("\"screen\" oder \"text\" fehlt."));
    // Starts as a copy, so a field left out keeps its value: {"text": "Hi"} changes the message
    // and leaves the screen as it is. If one field is bad, the request returns before switchTo is
    // set and the other field has no effect either.
    ControlState next = current;
    if (object.contains(QLatin1String("screen"))) {
        const QJsonValue screen = object.value(QLatin1String("screen"));
        // A value that is not a string is treated like an unknown name.
        const std::optional<Shown> shown = screen.isString() ? shownNamed(screen.toString()) : std::nullopt;
        if (!shown)
            return problem(
                400, "Bad Request",
                QStringLiteral("Unbekannter Bildschirm; möglich sind board, pause, text, clock, black."));
        next.shown = *shown;
    }
    if (object.contains(QLatin1String("text"))) {
        const QJsonValue text = object.value(QLatin1String("text"));
        if (!text.isString())
            return problem(400, "Bad Request", QStringLiteral("\"text\" ist kein Text."));
        if (const QString why = messageProblem(text.toString()); !why.isEmpty())
            return problem(400, "Bad Request", why);
        next.message = normalisedMessage(text.toString());
    }
    ControlAnswer a = json(200, "OK", stateJson(next));
    // Set also when the new state equals the current one, so repeating a POST asks for the switch
    // again.
    a.switchTo = next;
    return a;
}

} // namespace oxel
