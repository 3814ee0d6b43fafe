// The control API on the real server, over raw sockets on loopback: the
// answers 200, 400, 401, 403, 404, 413 and 429 as a client meets them, a
// body that comes after its head, and each granted switch handed on with
// the address it came from.

#include "web/controlchannel.h"
#include "webfixture.h"

#include <QJsonObject>
#include <QSignalSpy>

using namespace oxel;
using namespace oxel::testing;

// Lets answers() read a ControlState back out of the QVariant that the signal spy records.
Q_DECLARE_METATYPE(oxel::ControlState)

namespace {

// An empty token leaves the header out. Each line in extra has to end with its own CRLF, as it
// goes in before Content-Length. The length is taken from the body as given, so a later
// replacement of TOKEN is harmless only in the head.
QByteArray post(const QByteArray &body, const QByteArray &token, const QByteArray &extra = {})
{
    return "POST /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token + "\r\n") + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray get(const QByteArray &token, const QByteArray &path = "/api/screen")
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token + "\r\n") + "\r\n";
}

// One exchange from the client address `from` (all of 127/8 is this machine).
HttpAnswer exchangeFrom(const QHostAddress &from, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    // Binding before connecting fixes the source address, which is what the server counts wrong
    // keys by. If it fails, the caller gets an empty answer.
    if (!socket.bind(from))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(Patience))
        return {};
    socket.write(request);
    // The server closing the connection marks the end of the answer. qWaitFor keeps the event loop
    // running meanwhile, and bytes are gathered on each pass.
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        Patience);
    // Bytes that came in with the close, after the last pass's read, are still in the socket.
    // After a timeout, whatever has come is parsed.
    return parseAnswer(got + socket.readAll());
}

WebLimits withStudio()
{
    WebLimits limits;
    limits.allowedOrigins = {"http://studio.local:9000"};
    return limits;
}

} // namespace

// Each test sets up its own WebFixture, and all but the last wire a ControlChannel into its
// server. A channel starts switched off, so the tests that expect more than a 404 from it enable
// it first.
class TestControlServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void offOrUnwiredIsNotFound();
    void wrongTokensGet429PerAddress();
    void bodyAfterItsHead();
    void theFeedCarriesTheChoice();
};

void TestControlServer::answers_data()
{
    QTest::addColumn<QByteArray>("request"); // "TOKEN" stands for the real one
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");  // a part of the answer's body
    QTest::addColumn<QString>("switched"); // the screen switched to, or empty

    QTest::newRow("GET the state") << get("TOKEN") << 200 << QByteArray(R"({"screen":"board","text":""})")
                                   << "";
    QTest::newRow("POST switches") << post(R"({"screen":"clock"})", "TOKEN") << 200
                                   << QByteArray(R"({"screen":"clock","text":""})") << "clock";
    QTest::newRow("POST a message from a listed origin")
        << post(R"({"screen":"text","text":"Siegerehrung 14:30"})", "TOKEN",
                "Origin: http://studio.local:9000\r\n")
        << 200 << QByteArray("Siegerehrung 14:30") << "text";
    QTest::newRow("POST from another page")
        << post(R"({"screen":"black"})", "TOKEN", "Origin: http://evil.example\r\n") << 403
        << QByteArray("error") << "";
    QTest::newRow("unknown screen") << post(R"({"screen":"slides"})", "TOKEN") << 400
                                    << QByteArray("Unbekannter Bildschirm") << "";
    QTest::newRow("text over 200 characters")
        << post(R"({"text":")" + QByteArray(201, 'x') + R"("})", "TOKEN") << 400 << QByteArray("200 Zeichen")
        << "";
    QTest::newRow("no token") << get({}) << 401 << QByteArray("error") << "";
    QTest::newRow("wrong token") << post(R"({"screen":"black"})", "nope") << 401 << QByteArray("error") << "";
    QTest::newRow("body past 1 KiB") << post(QByteArray(2000, ' '), "TOKEN") << 413 << QByteArray() << "";
    // No Content-Length is given, so the head doesn't tell the size. The body is only the two
    // bytes {}, so the 413 is for the chunked form and not for being too long.
    QTest::newRow("chunked body") << QByteArray("POST /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
                                  << 413 << QByteArray() << "";
    QTest::newRow("a body elsewhere is still refused")
        << QByteArray("POST /board.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}") << 405
        << QByteArray() << "";
    QTest::newRow("the control page") << get({}, "/control") << 200 << QByteArray("/control.js") << "";
}

void TestControlServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, switched);

    WebFixture fx(withStudio());
    QVERIFY(fx.listening);
    ControlChannel channel;
    channel.setEnabled(true);
    fx.server.setControl(&channel);
    QSignalSpy switches(&channel, &ControlChannel::switchRequested);

    // The key belongs to the channel and isn't known when the rows are built, so they carry the
    // word TOKEN. replace() changes request itself.
    const HttpAnswer a = parseAnswer(exchange(fx.server.port(), request.replace("TOKEN", channel.token())));
    QCOMPARE(a.status, status);
    QVERIFY2(a.body.contains(body), a.body.constData());
    // The space after /control ties the match to the path in the request line. That page is the
    // one row with a 200 that is not JSON.
    if (status == 200 && !request.contains("/control "))
        QCOMPARE(a.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    if (switched.isEmpty()) {
        // A signal that should not come can't be waited for, so a wrong one gets 20 ms to arrive
        // after the answer.
        QTest::qWait(20);
        QCOMPARE(switches.size(), 0);
        return;
    }
    // The answer may be here before the signal, which is why this waits instead of comparing at
    // once.
    QTRY_COMPARE(switches.size(), 1);
    QCOMPARE(shownName(switches[0][0].value<ControlState>().shown), switched);
    QCOMPARE(switches[0][1].toString(), QStringLiteral("Netz 127.0.0.1"));
}

void TestControlServer::offOrUnwiredIsNotFound()
{
    WebFixture fx;
    QVERIFY(fx.listening);
    // A server without the channel: no API at all.
    QCOMPARE(parseAnswer(exchange(fx.server.port(), get("x"))).status, 404);
    QCOMPARE(parseAnswer(exchange(fx.server.port(), get({}, "/control"))).status, 404);
    // With the channel, but control off.
    ControlChannel channel;
    // The channel is wired but not enabled, so the control paths must answer just as they did
    // without it.
    fx.server.setControl(&channel);
    QCOMPARE(parseAnswer(exchange(fx.server.port(), get("x"))).status, 404);
    // With control off an invented key gets 404 and not 401, so the answer doesn't show that there
    // is an API to unlock.
    QCOMPARE(parseAnswer(exchange(fx.server.port(), post(R"({"screen":"black"})", "x"))).status, 404);
    QCOMPARE(parseAnswer(exchange(fx.server.port(), get({}, "/control"))).status, 404);
    // The board's own paths stay as they are.
    QCOMPARE(parseAnswer(exchange(fx.server.port(), get({}, "/board.json"))).status, 200);
}

void TestControlServer::wrongTokensGet429PerAddress()
{
    WebFixture fx;
    QVERIFY(fx.listening);
    ControlChannel channel;
    channel.setEnabled(true);
    fx.server.setControl(&channel);
    const QHostAddress guesser(QStringLiteral("127.0.0.2"));
    // Each try is a connection of its own, so the count has to outlive the connection. Real time
    // runs here: the tries and the refusals after them must fit in a minute.
    for (int i = 0; i < ControlApi::MaxFailuresPerMinute; ++i)
        QCOMPARE(exchangeFrom(guesser, fx.server.port(), get("guess")).status, 401);
    const HttpAnswer shutOut = exchangeFrom(guesser, fx.server.port(), get("guess"));
    QCOMPARE(shutOut.status, 429);
    QCOMPARE(shutOut.headers.value("retry-after"), QByteArray("60"));
    // The right key from there waits out the minute too; elsewhere it works.
    QCOMPARE(exchangeFrom(guesser, fx.server.port(), get(channel.token())).status, 429);
    QCOMPARE(exchangeFrom(QHostAddress(QStringLiteral("127.0.0.3")), fx.server.port(), get(channel.token()))
                 .status,
             200);
}

void TestControlServer::bodyAfterItsHead()
{
    WebFixture fx;
    QVERIFY(fx.listening);
    ControlChannel channel;
    channel.setEnabled(true);
    fx.server.setControl(&channel);
    const QByteArray whole = post(R"({"screen":"pause"})", channel.token());
    // indexOf finds where the blank line starts; the 4 takes in "\r\n\r\n" itself, so the first
    // part is the whole head and the second the body alone.
    const qsizetype split = whole.indexOf("\r\n\r\n") + 4;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fx.server.port());
    QVERIFY(socket.waitForConnected(Patience));
    socket.write(whole.first(split));
    // Gives the server time to read the head by itself. Without the pause both writes could arrive
    // as one, and the test would show nothing.
    QTest::qWait(200);
    socket.write(whole.sliced(split));
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        Patience));
    const HttpAnswer a = parseAnswer(got + socket.readAll());
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray(R"({"screen":"pause","text":""})"));
}

void TestControlServer::theFeedCarriesTheChoice()
{
    WebFixture fx;
    QVERIFY(fx.listening);
    // The feed is driven directly here, without a ControlChannel: setShown() takes the screen's
    // name and the text.
    QSignalSpy messages(&fx.feed, &WebFeed::message);
    fx.feed.setShown(QStringLiteral("text"), QStringLiteral("Siegerehrung\n14:30"));
    QTRY_COMPARE(messages.size(), 1);
    const QJsonObject change = parseJson(messages[0][0].toByteArray());
    QCOMPARE(change.value(QStringLiteral("screen")).toString(), QStringLiteral("text"));
    QCOMPARE(change.value(QStringLiteral("text")).toString(), QStringLiteral("Siegerehrung\n14:30"));
    // /board.json says so too (the snapshot reaches the server's thread).
    QTRY_VERIFY(parseJson(parseAnswer(exchange(fx.server.port(), get({}, "/board.json"))).body)
                    .value(QStringLiteral("screen"))
                    .toString() == QLatin1String("text"));
    // A frame that changes nothing carries no choice: it has not changed.
    fx.session.board.frameCompleted();
    QTRY_COMPARE(messages.size(), 2);
    QVERIFY(!parseJson(messages[1][0].toByteArray()).contains(QStringLiteral("screen")));
}

QTEST_MAIN(TestControlServer)
#include "tst_controlserver.moc"
