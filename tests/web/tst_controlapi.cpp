// The control API's answers, request by request, without sockets: off is
// 404, the token is needed and compared whole, pages of other origins may
// not switch, bodies are bounded and checked, and an address that guesses
// wrong too often is shut out for a minute.

#include "web/controlapi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace oxel;
using namespace std::chrono_literals;

namespace {

// The key that request() sends unless a test passes another. The wrong-token row replaces each c
// in it with d, so a key without that letter would turn that row into a right one.
const QByteArray Token = "c2VjcmV0LXRva2VuLW9mLTMyLWJ5dGVzLWZvci10ZXN0";

ControlSettings on()
{
    return ControlSettings{true, Token, {"http://studio.local:9000"}};
}

// A request that is let in as it stands: right key, fixed peer. The values are positional, so
// their order has to follow the fields of ControlRequest; answers() then overwrites path and
// origin for each row.
ControlRequest request(const QByteArray &method, const QByteArray &body = {},
                       const QByteArray &auth = "Bearer " + Token)
{
    return ControlRequest{method, "/api/screen", "192.0.2.1:8080",           {},
                          auth,   body,          QStringLiteral("192.0.2.7")};
}

} // namespace

// Each test builds its own ControlApi, because the object remembers wrong keys per address. The
// time is an argument of answer(), so a minute of shut-out is played through without waiting.
class TestControlApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void offIsNotFound();
    void wrongTokensAreShutOut();
    void tokensAreRandom();
};

void TestControlApi::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // the body, or a part of the reason

    const QByteArray bearer = "Bearer " + Token;
    QTest::newRow("GET: the current state")
        << QByteArray("GET") << QByteArray("/api/screen") << QByteArray() << bearer << QByteArray() << 200
        << QByteArray(R"({"screen":"text","text":"Siegerehrung"})");
    QTest::newRow("POST switches") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray()
                                   << bearer << QByteArray(R"({"screen":"clock"})") << 200
                                   << QByteArray(R"({"screen":"clock","text":"Siegerehrung"})");
    QTest::newRow("POST a message, from the server's own page")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray("http://192.0.2.1:8080") << bearer
        << QByteArray(R"({"screen":"text","text":"Pause\nbis 15 Uhr"})") << 200
        << QByteArray(R"({"screen":"text","text":"Pause\nbis 15 Uhr"})");
    QTest::newRow("POST from a listed origin")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray("http://studio.local:9000") << bearer
        << QByteArray(R"({"screen":"black"})") << 200
        << QByteArray(R"({"screen":"black","text":"Siegerehrung"})");
    QTest::newRow("POST from another page")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray("http://evil.example") << bearer
        << QByteArray(R"({"screen":"black"})") << 403 << QByteArray("Herkunft");
    QTest::newRow("no token") << QByteArray("GET") << QByteArray("/api/screen") << QByteArray()
                              << QByteArray() << QByteArray() << 401 << QByteArray("Schlüssel");
    // Same length as the right key, so only the bytes can give it away.
    QTest::newRow("wrong token") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray()
                                 << QByteArray("Bearer " + QByteArray(Token).replace('c', 'd'))
                                 << QByteArray(R"({"screen":"black"})") << 401 << QByteArray("Schlüssel");
    QTest::newRow("the token and more")
        << QByteArray("GET") << QByteArray("/api/screen") << QByteArray() << QByteArray(bearer + "x")
        << QByteArray() << 401 << QByteArray("Schlüssel");
    // Twenty characters are "Bearer " and the first 13 of the key. This catches a comparison that
    // stops at the end of the shorter value, as the row above does for the longer one.
    QTest::newRow("a prefix of the token")
        << QByteArray("GET") << QByteArray("/api/screen") << QByteArray() << bearer.left(20) << QByteArray()
        << 401 << QByteArray("Schlüssel");
    QTest::newRow("not a bearer") << QByteArray("GET") << QByteArray("/api/screen") << QByteArray()
                                  << QByteArray("Basic " + Token) << QByteArray() << 401
                                  << QByteArray("Schlüssel");
    QTest::newRow("unknown screen") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray()
                                    << bearer << QByteArray(R"({"screen":"slides"})") << 400
                                    << QByteArray("Unbekannter Bildschirm");
    // One character past the limit. The whole body is 9 + 201 + 2 = 212 bytes, far below 1024, so
    // the size check can't answer first.
    QTest::newRow("text over 200 characters")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
        << QByteArray(R"({"text":")" + QByteArray(201, 'x') + R"("})") << 400 << QByteArray("200 Zeichen");
    QTest::newRow("four lines") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
                                << QByteArray(R"({"text":"a\nb\nc\nd"})") << 400 << QByteArray("3 Zeilen");
    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
                              << QByteArray("screen=black") << 400 << QByteArray("JSON");
    QTest::newRow("an array") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
                              << QByteArray(R"(["black"])") << 400 << QByteArray("JSON");
    // The screen is valid, yet the unknown field refuses the whole request, and the reason names
    // that field.
    QTest::newRow("an unknown field")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
        << QByteArray(R"({"screen":"black","volume":11})") << 400 << QByteArray("volume");
    QTest::newRow("screen not a string")
        << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
        << QByteArray(R"({"screen":3})") << 400 << QByteArray("Unbekannter Bildschirm");
    QTest::newRow("empty object") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray() << bearer
                                  << QByteArray("{}") << 400 << QByteArray("fehlt");
    // The body is 2000 + 11 = 2011 bytes. Its text is over 200 characters too, so the 413 shows
    // that the size is judged before the content.
    QTest::newRow("body past 1 KiB") << QByteArray("POST") << QByteArray("/api/screen") << QByteArray()
                                     << bearer << QByteArray(R"({"text":")" + QByteArray(2000, ' ') + R"("})")
                                     << 413 << QByteArray("1024");
    QTest::newRow("other method") << QByteArray("DELETE") << QByteArray("/api/screen") << QByteArray()
                                  << bearer << QByteArray() << 405 << QByteArray("POST");
    QTest::newRow("other path") << QByteArray("GET") << QByteArray("/api/board") << QByteArray() << bearer
                                << QByteArray() << 404 << QByteArray("Pfad");
    QTest::newRow("the control page needs no token")
        << QByteArray("GET") << QByteArray("/control") << QByteArray() << QByteArray() << QByteArray() << 200
        << QByteArray("/control.js");
}

void TestControlApi::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);

    // A fresh object for each row: the rows share one peer, and their wrong keys would otherwise
    // add up towards the shut-out.
    ControlApi api(on());
    ControlRequest r = request(method, body, authorization);
    r.path = path;
    r.origin = origin;
    // The text isn't empty, so rows that switch only the screen can show that it is kept.
    const ControlState current{Shown::Text, QStringLiteral("Siegerehrung")};
    // The state passed in stays as it is; a switch is only handed back in switchTo, for the caller
    // to carry out.
    const ControlAnswer a = api.answer(r, current, {});
    QCOMPARE(a.status, status);
    if (status == 200 && path.startsWith("/api"))
        QCOMPARE(a.body, answer);
    else
        QVERIFY2(a.body.contains(answer), a.body.constData());
    // Only a good POST switches.
    QCOMPARE(a.switchTo.has_value(), status == 200 && method == "POST");
    if (status == 401)
        QVERIFY(a.headers.contains(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer"))));
}

void TestControlApi::offIsNotFound()
{
    // Only the flag differs from on(): key and origins stay set, so the 404 can't come from a
    // missing key.
    ControlSettings off = on();
    off.enabled = false;
    ControlApi api(off);
    for (const QByteArray &path :
         {QByteArray("/api/screen"), QByteArray("/control"), QByteArray("/control.js")}) {
        ControlRequest r = request("GET");
        r.path = path;
        // handles() is static and knows no settings, so it claims these paths even when control is
        // off; the 404 has to come from answer().
        QVERIFY(ControlApi::handles(path));
        QCOMPARE(api.answer(r, {}, {}).status, 404);
    }
    QVERIFY(!ControlApi::handles("/board.json"));
    // The path begins with /control, so a match by prefix would wrongly claim it.
    QVERIFY(!ControlApi::handles("/controls"));
}

void TestControlApi::wrongTokensAreShutOut()
{
    ControlApi api(on());
    // A made-up time, moved by hand. With ten tries allowed, the failures fall at 0 to 9 s and now
    // stands at 10 s after the loop.
    ControlApi::Clock::time_point now{};
    const ControlRequest wrong = request("GET", {}, "Bearer guess");
    for (int i = 0; i < ControlApi::MaxFailuresPerMinute; ++i) {
        QCOMPARE(api.answer(wrong, {}, now).status, 401);
        now += 1s;
    }
    // The eleventh within the minute: shut out, the right token too.
    const ControlAnswer refused = api.answer(wrong, {}, now);
    QCOMPARE(refused.status, 429);
    QVERIFY(refused.headers.contains(qMakePair(QByteArray("Retry-After"), QByteArray("60"))));
    // That is 69 s. The first failures are over a minute old by then, so the refusal doesn't end
    // as they age out one by one.
    QCOMPARE(api.answer(request("GET"), {}, now + 59s).status, 429);
    // Another address is not.
    ControlRequest other = request("GET");
    other.peer = QStringLiteral("192.0.2.8");
    QCOMPARE(api.answer(other, {}, now).status, 200);
    // A minute later the address is let in again.
    QCOMPARE(api.answer(request("GET"), {}, now + 61s).status, 200);

    // Ten wrong tokens spread over more than a minute never shut out.
    ControlApi slow(on());
    // One failure every 7 s puts at most nine in a minute (0, 7, up to 56 s), one short of the
    // limit, though 30 tries come in all.
    for (int i = 0; i < 30; ++i)
        QCOMPARE(slow.answer(wrong, {}, ControlApi::Clock::time_point{} + i * 7s).status, 401);
}

void TestControlApi::tokensAreRandom()
{
    const QByteArray a = ControlSettings::makeToken();
    const QByteArray b = ControlSettings::makeToken();
    QVERIFY(a != b);
    // 256 bits, URL-safe: it goes into the control page's address.
    QCOMPARE(QByteArray::fromBase64(a, QByteArray::Base64UrlEncoding).size(), 32);
    // Padding isn't allowed either: 32 bytes give 43 characters, and a closing = would fail here.
    // The cast keeps the argument of isalnum in the range it is defined for.
    for (const char c : a)
        QVERIFY(std::isalnum(quint8(c)) || c == '-' || c == '_');
}

QTEST_GUILESS_MAIN(TestControlApi)
#include "tst_controlapi.moc"
