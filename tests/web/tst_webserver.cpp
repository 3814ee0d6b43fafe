// The web output's server on loopback, as browsers and programs meet it: the
// snapshot and the live messages follow frames written on a pseudo-terminal
// and the operator's colour, layout and caption changes; only the routes
// answer; what a WebSocket client says keeps to the protocol or closes it;
// the limits hold; a viewer that stops reading is dropped before it costs
// memory, and found within seconds however much its system buffers.

#include "support/bytes.h"
#include "support/queuedcalls.h"
#include "webfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace oxel;
using namespace oxel::testing;

namespace {

QByteArray get(const QByteArray &path, const QByteArray &method = "GET")
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
}

QByteArray resource(const QString &name)
{
    QFile f(QStringLiteral(":/web/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray webSocketHandshake(const QByteArray &path)
{
    return "GET " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

QByteArray closePayload(int code, const QByteArray &reason = {})
{
    return QByteArray(1, char(code >> 8)) + char(code & 0xff) + reason;
}

#if defined(Q_OS_LINUX)
// A client socket whose system takes `receiveBuffer` bytes for it, set
// before it connects (as a program does that never reads): it sends the
// request and never reads a byte.
struct Unread
{
    Unread(quint16 port, int receiveBuffer, const QByteArray &request)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 &&
                    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }
    ~Unread() { ::close(fd); }
    Unread(const Unread &) = delete;
    Unread &operator=(const Unread &) = delete;
    // Whether the server ended the connection, seen without reading: its
    // end of the stream or its reset moves the client's side out of
    // "established".
    bool endedByServer() const
    {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
               info.tcpi_state != TCP_ESTABLISHED;
    }
    int fd = -1;
    bool connected = false;
};
#endif

} // namespace

class TestWebServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void liveMessagesFollowFramesOnThePort()
    {
        WebFixture f;
        QVERIFY(f.listening);
        QVERIFY(f.device.ok());
        f.openPort();
        f.compose(1);

        LiveViewer viewer(f.server.port());
        QVERIFY(viewer.waitForMessages(1));
        const QJsonObject snapshot = viewer.messages.front();
        QCOMPARE(snapshot.value("type").toString(), QStringLiteral("snapshot"));
        QCOMPARE(snapshot.value("layout").toInt(), 1);
        QCOMPARE(snapshot.value("frames").toInt(), 0);
        QCOMPARE(snapshot.value("elements").toArray().size(), Board::ElementCount - 1);

        // Three frames in one write, as a USB adapter hands them over.
        QVERIFY(f.device.send(bytes({2, '1', 159, '2', '3', 3, 2, '4', '5', 3, 2, '6', 239, '7', 3})));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.messages.last().value("frames").toInt() == 3, Patience);
        int frames = 0;
        for (qsizetype i = 1; i < viewer.messages.size(); ++i) {
            const QJsonObject &m = viewer.messages[i];
            QCOMPARE(m.value("type").toString(), QStringLiteral("change"));
            // At most one message per end of frame, in order.
            QVERIFY(m.value("frames").toInt() > frames);
            frames = m.value("frames").toInt();
            QVERIFY(m.value("lastFrame").toInteger() > 0);
        }
        // The separator code marks the cell of the character after it.
        QCOMPARE(viewer.element("LabA0").value("text").toString(), QStringLiteral("6"));
        QCOMPARE(viewer.element("LabB1").value("text").toString(), QStringLiteral("."));
        QCOMPARE(viewer.element("LabA1").value("text").toString(), QStringLiteral("7"));
        QCOMPARE(viewer.element("LabA2").value("text").toString(), QStringLiteral("3"));

        // What the viewer added up equals a fresh snapshot, element by element.
        const QJsonObject fresh = parseJson(parseAnswer(exchange(f.server.port(), get("/board.json"))).body);
        QCOMPARE(fresh.value("frames").toInt(), 3);
        for (const QJsonValue e : fresh.value("elements").toArray())
            QCOMPARE(viewer.element(e.toObject().value("id").toString()), e.toObject());

        // The same frame again changes nothing, and still says the device is alive.
        const qsizetype before = viewer.messages.size();
        QVERIFY(f.device.send(bytes({2, '6', 239, '7', 3})));
        QVERIFY(viewer.waitForMessages(before + 1));
        const QJsonObject alive = viewer.messages.last();
        QCOMPARE(alive.value("frames").toInt(), 4);
        QVERIFY(!alive.contains("elements"));
    }

    // Frames while nobody watches wake the server for nothing; the first
    // viewer after them still starts from the newest board and follows it.
    void framesWithoutViewersWakeNobody()
    {
        WebFixture f;
        QVERIFY(f.listening);
        f.openPort();
        f.compose(1);
        QueuedCalls calls;
        f.server.installEventFilter(&calls);
        for (const char c : {'1', '2', '3'}) {
            QVERIFY(f.device.send(bytes({2, c, '0', 3})));
            QTRY_COMPARE_WITH_TIMEOUT(f.session.board.frameCount(), quint64(c - '0'), Patience);
        }
        QTest::qWait(50); // what the frames queued has run
        QCOMPARE(calls.count, 0);

        LiveViewer viewer(f.server.port());
        QVERIFY(viewer.waitForMessages(1));
        QCOMPARE(viewer.messages.front().value("frames").toInt(), 3);
        QCOMPARE(viewer.element("LabA0").value("text").toString(), QStringLiteral("3"));
        QVERIFY(f.device.send(bytes({2, '4', '5', 3})));
        QVERIFY(viewer.waitForMessages(2));
        QCOMPARE(viewer.messages.last().value("frames").toInt(), 4);
        QCOMPARE(viewer.element("LabA1").value("text").toString(), QStringLiteral("5"));
    }

    // While the device is quiet the server still speaks, so a page can tell
    // a quiet device from a dead link; the heartbeats stop as soon as
    // messages come again.
    void heartbeatsWhileNothingChanges()
    {
        WebLimits limits;
        limits.heartbeatMs = 200;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.openPort();
        LiveViewer viewer(f.server.port());
        QVERIFY(viewer.waitForMessages(1));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.heartbeats >= 3, Patience);
        QCOMPARE(viewer.messages.size(), 1);
        QCOMPARE(f.server.viewersTaken(), quint64(1));

        // Frames every 50 ms for two seconds: nothing but their messages
        // (a stall of the machine may let one or two heartbeats through).
        const qsizetype before = viewer.heartbeats;
        for (int n = 0; n < 40; ++n) {
            QVERIFY(f.device.send(bytes({2, uchar('0' + n % 10), 3})));
            QTest::qWait(50);
        }
        QTRY_COMPARE_WITH_TIMEOUT(viewer.messages.last().value("frames").toInt(), 40, Patience);
        QVERIFY2(viewer.heartbeats - before <= 3, QByteArray::number(viewer.heartbeats - before));
    }

    // For clients and proxies without WebSocket: the same messages as
    // Server-Sent Events on a response that stays open.
    void eventsCarryTheSameMessages()
    {
        WebLimits limits;
        limits.heartbeatMs = 200;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.openPort();
        f.compose(0);
        LiveViewer live(f.server.port());
        QVERIFY(live.waitForMessages(1));
        QTcpSocket events;
        events.connectToHost(QHostAddress::LocalHost, f.server.port());
        events.write(get("/events"));
        QByteArray got;
        const auto dataLines = [&] {
            got += events.readAll();
            QList<QByteArray> out;
            const qsizetype body = got.indexOf("\r\n\r\n");
            if (body < 0)
                return out;
            for (const QByteArray &event : got.sliced(body + 4).split('\n'))
                if (event.startsWith("data: "))
                    out.append(event.sliced(6));
            return out;
        };
        QVERIFY(QTest::qWaitFor([&] { return !dataLines().isEmpty(); }, Patience));
        const HttpAnswer head = parseAnswer(got);
        QCOMPARE(head.status, 200);
        QVERIFY(head.headers.value("content-type").startsWith("text/event-stream"));
        QCOMPARE(parseJson(dataLines().front()).value("type").toString(), QStringLiteral("snapshot"));
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 2, Patience);

        QVERIFY(f.device.send(bytes({2, '4', '2', 3})));
        QTRY_COMPARE_WITH_TIMEOUT(live.messages.size(), 2, Patience);
        // The same bytes as the WebSocket viewer's change, then heartbeats.
        QVERIFY(QTest::qWaitFor([&] { return dataLines().size() >= 3; }, Patience));
        const QList<QByteArray> lines = dataLines();
        QCOMPARE(parseJson(lines[1]), live.messages[1]);
        QCOMPARE(parseJson(lines[2]).value("type").toString(), QStringLiteral("heartbeat"));
        QCOMPARE(live.messages[1].value("lines").toArray().first().toString(), QStringLiteral("42"));
        events.close();
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 1, Patience);
    }

    void setupChangesReachEveryViewer()
    {
        WebFixture f;
        QVERIFY(f.listening);
        LiveViewer first(f.server.port());
        LiveViewer second(f.server.port());
        QVERIFY(first.waitForMessages(1));
        QVERIFY(second.waitForMessages(1));
        QVERIFY(first.messages.front().value("layout").isNull());
        QVERIFY(!first.element("PicD0").value("visible").toBool());

        // A caption with markup in it, then "Fullscreen" for layout 4.
        const QString hostile = QStringLiteral("<script>alert('x')</script>");
        f.session.layouts.setCaptionText(9, hostile);
        f.compose(4);
        QTRY_VERIFY_WITH_TIMEOUT(first.messages.last().value("layout").toInt() == 4, Patience);
        QCOMPARE(first.messages.last().value("elements").toArray().size(), Board::ElementCount - 1);
        QCOMPARE(first.element("LabC0").value("text").toString(), hostile);
        QVERIFY(first.element("LabC0").value("visible").toBool());

        // A colour step on the screen colour and on the digits.
        const auto hex = [&](ColourGroup g) {
            QString out = QStringLiteral("#");
            for (int c = 0; c < 3; ++c)
                out += QStringLiteral("%1").arg(f.session.colours.value(g, c), 2, 16, QLatin1Char('0'));
            return out;
        };
        f.session.colours.setValue(ColourGroup::Screen, 1, 200);
        f.session.colours.setValue(ColourGroup::DigitsFore, 0, 17);
        QCOMPARE(hex(ColourGroup::Screen).mid(3, 2), QStringLiteral("c8"));
        QTRY_COMPARE_WITH_TIMEOUT(first.messages.last().value("window").toObject().value("back").toString(),
                                  hex(ColourGroup::Screen), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(first.element("LabA23").value("fore").toString(),
                                  hex(ColourGroup::DigitsFore), Patience);
        QCOMPARE(first.element("Label3").value("fore").toString(), hex(ColourGroup::DigitsFore));

        // Every viewer got the same bytes.
        QTRY_COMPARE_WITH_TIMEOUT(second.messages.size(), first.messages.size(), Patience);
        for (qsizetype i = 0; i < first.messages.size(); ++i)
            QCOMPARE(second.messages[i], first.messages[i]);

        const QByteArray raw = parseAnswer(exchange(f.server.port(), get("/board.json"))).body;
        QVERIFY(!raw.contains("<script>"));
        QVERIFY(raw.contains("\\u003cscript\\u003e"));
    }

    // Enough viewers that the server writes them from several threads: each
    // one gets every frame, in order, and the same bytes as the others.
    void everyOneOfManyViewersGetsEveryFrame()
    {
        constexpr int Count = 150;
        // All of them from this one address, and all at once.
        WebLimits limits;
        limits.gate.maxPerClient = Count;
        limits.gate.maxHeads = Count;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.openPort();
        f.compose(0);
        std::vector<std::unique_ptr<LiveViewer>> viewers;
        viewers.reserve(Count);
        for (int v = 0; v < Count; ++v)
            viewers.push_back(std::make_unique<LiveViewer>(f.server.port()));
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), Count, Patience);
        for (const auto &viewer : viewers)
            QVERIFY(viewer->waitForMessages(1));

        for (const char digit : {'1', '2', '3'})
            QVERIFY(f.device.send(bytes({2, uchar(digit), 3})));
        for (const auto &viewer : viewers)
            QTRY_VERIFY_WITH_TIMEOUT(viewer->messages.last().value("frames").toInt() == 3, Patience);
        for (const auto &viewer : viewers) {
            QCOMPARE(viewer->messages.size(), viewers.front()->messages.size());
            QCOMPARE(viewer->messages, viewers.front()->messages);
            QCOMPARE(viewer->element("LabA0").value("text").toString(), QStringLiteral("3"));
        }
    }

    void onlyTheRoutesAnswer_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("file"); // the resource the body must equal

        QTest::newRow("board page") << get("/") << 200 << QByteArray("text/html") << "index.html";
        QTest::newRow("overlay") << get("/overlay") << 200 << QByteArray("text/html") << "overlay.html";
        QTest::newRow("script") << get("/app.js") << 200 << QByteArray("text/javascript") << "app.js";
        QTest::newRow("style") << get("/style.css?v=2") << 200 << QByteArray("text/css") << "style.css";
        QTest::newRow("page by name") << get("/index.html") << 200 << QByteArray("text/html") << "index.html";
        QTest::newRow("snapshot") << get("/board.json") << 200 << QByteArray("application/json") << "";
        QTest::newRow("live without upgrade") << get("/live") << 426 << QByteArray("text/plain") << "";

        const QByteArray text = "text/plain";
        for (const char *path : {"/nothing", "/web/index.html", "/index.html/", "/boardXjson", "/board.json/",
                                 "//board.json", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                                 "/overlay.htm", "/OVERLAY", "/page/app.js", "/.", "/app.js%00"})
            QTest::newRow(path) << get(path) << 404 << text << "";
        QTest::newRow("WebSocket elsewhere") << webSocketHandshake("/board.json") << 404 << text << "";

        QTest::newRow("POST") << get("/board.json", "POST") << 405 << text << "";
        QTest::newRow("DELETE") << get("/", "DELETE") << 405 << text << "";
        QTest::newRow("OPTIONS") << get("/", "OPTIONS") << 405 << text << "";
        QTest::newRow("GET with a body")
            << QByteArray("GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 413 << text << "";
        QTest::newRow("huge header") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'x') +
                                                   "\r\n\r\n")
                                     << 431 << text << "";
        // The first of pipelined requests is answered, then the connection closes.
        QTest::newRow("pipelined") << get("/") + get("/board.json", "POST") << 200 << QByteArray("text/html")
                                   << "index.html";
        QTest::newRow("HTTP/1.1 without Host")
            << QByteArray("GET /board.json HTTP/1.1\r\n\r\n") << 400 << text << "";
        QTest::newRow("two Hosts") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: a\r\n\r\n")
                                   << 400 << text << "";
        QTest::newRow("HTTP/1.0 without Host")
            << QByteArray("GET /app.js HTTP/1.0\r\n\r\n") << 200 << QByteArray("text/javascript") << "app.js";
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400 << text << "";
        QTest::newRow("NUL in a field value")
            << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a") + '\0' + "b\r\n\r\n"
            << 400 << text << "";
        QTest::newRow("DEL in a field value")
            << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: a\x7f\r\n\r\n") << 400 << text
            << "";
        QTest::newRow("empty line before the request")
            << "\r\n" + get("/app.js") << 200 << QByteArray("text/javascript") << "app.js";
        QTest::newRow("HEAD of the events")
            << get("/events", "HEAD") << 200 << QByteArray("text/event-stream") << "";
        QTest::newRow("huge target") << get("/" + QByteArray(9000, 'a')) << 431 << text << "";
        QByteArray manyFields = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < 100; ++i)
            manyFields += "X-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("many fields") << manyFields + "\r\n" << 431 << text << "";
        QTest::newRow("many fields, huge") << manyFields.repeated(30) + "\r\n" << 431 << text << "";
    }
    void onlyTheRoutesAnswer()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QString, file);
        WebFixture f;
        QVERIFY(f.listening);
        const QByteArray raw = exchange(f.server.port(), request);
        const HttpAnswer a = parseAnswer(raw);
        QVERIFY2(a.status == status, raw.left(300).constData());
        QVERIFY2(a.headers.value("content-type").startsWith(type), a.headers.value("content-type"));
        QCOMPARE(a.headers.value("content-length").toLongLong(), a.body.size());
        QCOMPARE(a.headers.value("x-content-type-options"), QByteArray("nosniff"));
        const QByteArray policy = a.headers.value("content-security-policy");
        QVERIFY(policy.contains("default-src 'none'"));
        QVERIFY(policy.contains("script-src 'self'"));
        QVERIFY(!policy.contains("unsafe"));
        if (!file.isEmpty()) {
            QVERIFY(!resource(file).isEmpty());
            QCOMPARE(a.body, resource(file));
        }
        if (status == 200 && type == "application/json") {
            QCOMPARE(a.headers.value("cache-control"), QByteArray("no-store"));
            QCOMPARE(parseJson(a.body).value("type").toString(), QStringLiteral("snapshot"));
        }
        if (status == 405)
            QCOMPARE(a.headers.value("allow"), QByteArray("GET, HEAD"));
    }

    // Scope "local": only names of this computer reach the server (no DNS
    // rebinding), and /live only from the server's own pages, tools without
    // an Origin, or origins the settings list.
    void hostAndOriginAreChecked_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("fields"); // PORT is the server's port
        QTest::addColumn<int>("status");
        QTest::newRow("127.0.0.1") << QByteArray("/board.json") << QByteArray("Host: 127.0.0.1:PORT") << 200;
        QTest::newRow("localhost") << QByteArray("/") << QByteArray("Host: LocalHost:PORT") << 200;
        QTest::newRow("::1") << QByteArray("/board.json") << QByteArray("Host: [::1]:PORT") << 200;
        QTest::newRow("no port") << QByteArray("/board.json") << QByteArray("Host: localhost") << 200;
        QTest::newRow("another name")
            << QByteArray("/board.json") << QByteArray("Host: attacker.example:PORT") << 403;
        QTest::newRow("another port") << QByteArray("/") << QByteArray("Host: 127.0.0.1:1") << 403;
        QTest::newRow("an address") << QByteArray("/") << QByteArray("Host: 192.168.1.20:PORT") << 403;
        const QByteArray ws = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                              "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nHost: 127.0.0.1:PORT";
        QTest::newRow("live, no origin") << QByteArray("/live") << ws << 101;
        QTest::newRow("live, own page")
            << QByteArray("/live") << ws + "\r\nOrigin: http://127.0.0.1:PORT" << 101;
        QTest::newRow("live, listed")
            << QByteArray("/live") << ws + "\r\nOrigin: http://studio.example:9000" << 101;
        QTest::newRow("live, another page")
            << QByteArray("/live") << ws + "\r\nOrigin: http://attacker.example" << 403;
        QTest::newRow("live, another port")
            << QByteArray("/live") << ws + "\r\nOrigin: http://127.0.0.1:1" << 403;
        // The events, for the same pages as /live.
        const QByteArray host = "Host: 127.0.0.1:PORT";
        QTest::newRow("events, no origin") << QByteArray("/events") << host << 200;
        QTest::newRow("events, own page")
            << QByteArray("/events") << host + "\r\nOrigin: http://127.0.0.1:PORT" << 200;
        QTest::newRow("events, listed")
            << QByteArray("/events") << host + "\r\nOrigin: http://studio.example:9000" << 200;
        QTest::newRow("events, another page")
            << QByteArray("/events") << host + "\r\nOrigin: http://attacker.example" << 403;
        QTest::newRow("events, another port")
            << QByteArray("/events") << host + "\r\nOrigin: http://127.0.0.1:1" << 403;
    }
    void hostAndOriginAreChecked()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, fields);
        QFETCH(int, status);
        WebLimits limits;
        limits.localHostsOnly = true;
        limits.allowedOrigins = {"http://studio.example:9000"};
        WebFixture f(limits);
        QVERIFY(f.listening);
        fields.replace("PORT", QByteArray::number(f.server.port()));
        const QByteArray request = "GET " + path + " HTTP/1.1\r\n" + fields + "\r\n\r\n";
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, f.server.port());
        socket.write(request);
        QVERIFY(QTest::qWaitFor([&] { return socket.peek(64 * 1024).contains("\r\n\r\n"); }, Patience));
        const HttpAnswer a = parseAnswer(socket.peek(64 * 1024));
        QCOMPARE(a.status, status);
        if (path == "/board.json" && status == 200)
            QCOMPARE(a.headers.value("access-control-allow-origin"), QByteArray("*"));
        // A browser shows another origin's page the stream only with this.
        if (path == "/events") {
            const QByteArray listed = "http://studio.example:9000";
            QCOMPARE(a.headers.value("access-control-allow-origin"),
                     fields.contains(listed) ? listed : QByteArray());
            if (status == 200)
                QVERIFY(a.headers.value("content-type").startsWith("text/event-stream"));
        }
    }

    void headAnswersWithoutBody()
    {
        WebFixture f;
        QVERIFY(f.listening);
        for (const QByteArray path : {"/", "/board.json", "/app.js"}) {
            const HttpAnswer full = parseAnswer(exchange(f.server.port(), get(path)));
            const HttpAnswer head = parseAnswer(exchange(f.server.port(), get(path, "HEAD")));
            QCOMPARE(head.status, 200);
            QVERIFY(head.body.isEmpty());
            QCOMPARE(head.headers.value("content-length").toLongLong(), full.body.size());
            QCOMPARE(head.headers.value("content-type"), full.headers.value("content-type"));
        }
        // Every other answer too: the same status and head, no body.
        for (const QByteArray path : {"/overlay", "/live", "/nothing", "/%2e%2e/etc/passwd"}) {
            const HttpAnswer full = parseAnswer(exchange(f.server.port(), get(path)));
            const HttpAnswer head = parseAnswer(exchange(f.server.port(), get(path, "HEAD")));
            QCOMPARE(head.status, full.status);
            QVERIFY(head.body.isEmpty());
            QCOMPARE(head.headers.value("content-length").toLongLong(), full.body.size());
            QCOMPARE(head.headers.value("content-type"), full.headers.value("content-type"));
        }
    }

    // What a WebSocket client says, as independent clients and conformance
    // suites send it: each row's frames, then the close code the server
    // answers with (frames that keep to the protocol end with the client's
    // own close, which comes back) and the pongs it sent before.
    void webSocketClientsKeepToTheProtocol_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("pongs"); // their payloads, each followed by '|'
        const auto f = [](quint8 first, const QByteArray &payload) { return maskedFrame(first, payload); };
        const QByteArray bye = f(0x88, closePayload(1000));
        QTest::newRow("fragments with pings between")
            << f(0x01, "Hel") + f(0x89, "a") + f(0x00, "l") + f(0x89, "b") + f(0x80, "lo") + bye << 1000
            << QByteArray("a|b|");
        QTest::newRow("a character split across fragments")
            << f(0x01, "\xe2\x82") + f(0x80, "\xac") + bye << 1000 << QByteArray();
        QTest::newRow("binary, any bytes") << f(0x82, "\xff\xfe") + bye << 1000 << QByteArray();
        QTest::newRow("close 3000 with a reason")
            << f(0x88, closePayload(3000, "fertig")) << 3000 << QByteArray();
        QTest::newRow("close 4999") << f(0x88, closePayload(4999)) << 4999 << QByteArray();
        QTest::newRow("close without a code") << f(0x88, "") << 1000 << QByteArray();

        QTest::newRow("not UTF-8") << f(0x81, "\xc3\x28") << 1007 << QByteArray();
        QTest::newRow("not UTF-8, message unfinished") << f(0x01, "ok\xff") << 1007 << QByteArray();
        QTest::newRow("cut character at the end")
            << f(0x01, "\xe2") + f(0x80, "\x82") << 1007 << QByteArray();
        QTest::newRow("continuation without a message") << f(0x80, "x") << 1002 << QByteArray();
        QTest::newRow("text inside a fragmented message")
            << f(0x01, "a") + f(0x81, "b") << 1002 << QByteArray();
        QTest::newRow("three fragments of 2000 bytes")
            << f(0x01, QByteArray(2000, 'a')) + f(0x00, QByteArray(2000, 'a')) +
                   f(0x80, QByteArray(2000, 'a'))
            << 1009 << QByteArray();
        QTest::newRow("ping of 126 bytes") << f(0x89, QByteArray(126, 'p')) << 1002 << QByteArray();
        QTest::newRow("fragmented ping") << f(0x09, "p") << 1002 << QByteArray();
        for (const int code : {1005, 1006, 1015, 0, 999, 1004, 1016, 2999, 5000, 65535})
            QTest::newRow(qPrintable(QStringLiteral("close %1").arg(code)))
                << f(0x88, closePayload(code)) << 1002 << QByteArray();
        QTest::newRow("close of one byte") << f(0x88, "\x03") << 1002 << QByteArray();
        QTest::newRow("close reason not UTF-8")
            << f(0x88, closePayload(1000, "\xc3\x28")) << 1007 << QByteArray();
    }
    void webSocketClientsKeepToTheProtocol()
    {
        QFETCH(QByteArray, frames);
        QFETCH(int, code);
        QFETCH(QByteArray, pongs);
        WebFixture f;
        QVERIFY(f.listening);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, f.server.port());
        socket.write(webSocketHandshake("/live"));
        QVERIFY(
            QTest::qWaitFor([&] { return socket.peek(4096).contains("{\"type\":\"snapshot\""); }, Patience));
        socket.write(frames);
        QByteArray got;
        QVERIFY(QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            Patience));
        got += socket.readAll();
        const QList<ServerFrame> answer = serverFrames(got.sliced(got.indexOf("\r\n\r\n") + 4));
        QVERIFY(!answer.isEmpty());
        QByteArray pongsSent;
        for (const ServerFrame &frame : answer)
            if (frame.opcode == 0xa)
                pongsSent += frame.payload + '|';
        QCOMPARE(pongsSent, pongs);
        // The close is the server's last word, and its code may be on the wire.
        const ServerFrame &last = answer.last();
        QCOMPARE(last.opcode, 0x8);
        QVERIFY(last.payload.size() >= 2);
        QCOMPARE((quint8(last.payload[0]) << 8) | quint8(last.payload[1]), code);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 0, Patience);
    }

    // Independent clients read the server's answers and frames to the
    // letter: h11 (HTTP) and wsproto (WebSocket), from Debian.
    void independentClientsFindNothingAmiss()
    {
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import h11, wsproto")});
        if (!probe.waitForFinished(30'000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            QSKIP("python3-h11 and python3-wsproto are not installed (tools/prepare.sh installs them)");
        WebLimits limits;
        limits.allowedOrigins = {"http://studio.example:9000"};
        WebFixture f(limits);
        QVERIFY(f.listening);
        const QString script = QFINDTESTDATA("independentclients.py");
        QVERIFY(!script.isEmpty());
        QProcess clients;
        clients.setProcessChannelMode(QProcess::MergedChannels);
        clients.start(python, {script, QString::number(f.server.port())});
        // The server runs on this thread: wait with the event loop turning.
        QVERIFY(QTest::qWaitFor([&] { return clients.state() == QProcess::NotRunning; }, 4 * Patience));
        const QByteArray said = clients.readAll();
        QVERIFY2(clients.exitStatus() == QProcess::NormalExit && clients.exitCode() == 0, said.constData());
    }

    void stalledHeadTimesOut()
    {
        WebLimits limits;
        limits.gate.headTimeoutMs = 300;
        WebFixture f(limits);
        QVERIFY(f.listening);
        const HttpAnswer a = parseAnswer(exchange(f.server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        QCOMPARE(a.status, 408);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, Patience);
    }

    // Connections of every kind count, viewers too; past the cap a
    // connection gets a plain refusal, and a closed one frees its place.
    void connectionCap()
    {
        WebLimits limits;
        limits.gate.maxConnections = 4;
        limits.gate.headTimeoutMs = 120'000; // the idle connections stay for the whole test
        WebFixture f(limits);
        QVERIFY(f.listening);
        LiveViewer viewer1(f.server.port());
        LiveViewer viewer2(f.server.port());
        QVERIFY(viewer1.waitForMessages(1));
        QVERIFY(viewer2.waitForMessages(1));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 2; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, f.server.port());
            idle.back()->write("GET / HTTP/1.1\r\n"); // a head that is not finished yet
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 4, Patience);

        const HttpAnswer refused = parseAnswer(exchange(f.server.port(), get("/board.json")));
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.headers.value("retry-after"), QByteArray("10"));
        LiveViewer turnedAway(f.server.port());
        QTRY_VERIFY_WITH_TIMEOUT(turnedAway.socket.state() == QAbstractSocket::UnconnectedState, Patience);
        QVERIFY(turnedAway.messages.isEmpty());
        QCOMPARE(f.server.viewerCount(), 2);

        viewer1.socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 3, Patience);
        QCOMPARE(parseAnswer(exchange(f.server.port(), get("/board.json"))).status, 200);

        // Every socket goes with its connection: nothing stays behind.
        idle.clear();
        viewer2.socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, Patience);
        QCOMPARE(f.server.viewerCount(), 0);
    }

    // One address holds every connection it may and opens more as fast as
    // they are answered: each one past its share is answered 503, and
    // another address still gets the snapshot and a live feed.
    void oneClientCannotKeepOthersOut()
    {
        WebFixture f;
        QVERIFY(f.listening);
        const GateLimits gate = WebLimits().gate;
        std::vector<std::unique_ptr<QTcpSocket>> held;
        const auto holdOne = [&] {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, f.server.port());
            socket->write("GET / HTTP/1.1\r\n"); // never finished
            held.push_back(std::move(socket));
        };
        for (int i = 0; i < gate.maxPerClient; ++i)
            holdOne();
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), gate.maxPerClient, Patience);
        // Reopened as soon as the server lets one go (its head timing out).
        QTimer again;
        connect(&again, &QTimer::timeout, this, [&] {
            std::erase_if(held,
                          [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; });
            while (int(held.size()) < gate.maxHeads + 8)
                holdOne();
        });
        again.start(20);

        // Requests sent at once past the share: every one gets its refusal.
        std::vector<std::unique_ptr<QTcpSocket>> late;
        for (int i = 0; i < 30; ++i) {
            late.push_back(std::make_unique<QTcpSocket>());
            late.back()->connectToHost(QHostAddress::LocalHost, f.server.port());
            late.back()->write(get("/board.json"));
        }
        // Everything a connection got until the server closed it.
        const auto untilClosed = [](QTcpSocket &socket) {
            QByteArray got;
            const auto closed = [&] {
                got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            };
            return QTest::qWaitFor(closed, Patience) ? got + socket.readAll() : QByteArray();
        };
        for (const auto &socket : late) {
            const HttpAnswer refused = parseAnswer(untilClosed(*socket));
            QCOMPARE(refused.status, 503);
            QCOMPARE(refused.headers.value("retry-after"), QByteArray("10"));
        }

        // Someone else, meanwhile: the snapshot, and the live feed's first message.
        const QHostAddress other(QStringLiteral("127.0.0.2"));
        QTcpSocket plain;
        QVERIFY(plain.bind(other, 0));
        plain.connectToHost(QHostAddress::LocalHost, f.server.port());
        plain.write(get("/board.json"));
        QCOMPARE(parseAnswer(untilClosed(plain)).status, 200);
        QTcpSocket live;
        QVERIFY(live.bind(other, 0));
        live.connectToHost(QHostAddress::LocalHost, f.server.port());
        live.write(webSocketHandshake("/live"));
        QVERIFY(
            QTest::qWaitFor([&] { return live.peek(4096).contains("{\"type\":\"snapshot\""); }, Patience));
        QVERIFY(live.peek(12).startsWith("HTTP/1.1 101"));
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 1, Patience);
        again.stop();
    }

    // Viewers that never read hold about one message each in the program,
    // whatever comes meanwhile, and all of them together stay under the
    // total bound (here set low enough to bite).
    void stalledViewersHoldBoundedBacklog()
    {
        constexpr int Count = 198;
        WebLimits limits;
        limits.gate.maxPerClient = Count + 1;
        limits.gate.maxHeads = Count + 1;
        limits.maxTotalBacklog = 256 * 1024;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.compose(2);
        std::vector<std::unique_ptr<QTcpSocket>> stalled;
        for (int i = 0; i < Count; ++i) {
            stalled.push_back(std::make_unique<QTcpSocket>());
            stalled.back()->setReadBufferSize(1024);
            stalled.back()->connectToHost(QHostAddress::LocalHost, f.server.port());
            stalled.back()->write(webSocketHandshake("/live"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), Count, Patience);

        const qint64 rssBefore = residentKiB();
        qint64 worst = 0;
        for (int step = 0; step < 400; ++step) {
            f.session.colours.setValue(ColourGroup::DigitsFore, 2, 1 + step % 255);
            QTest::qWait(1);
            worst = std::max(worst, f.server.viewerBacklog());
        }
        qInfo() << "worst backlog" << worst << "viewers left" << f.server.viewerCount();
        QVERIFY2(worst <= limits.maxTotalBacklog, QByteArray::number(worst));
        // More than the total allows were behind: some were dropped for it.
        QVERIFY(f.server.viewerCount() < Count);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // sanitizers inflate memory
        QVERIFY2(residentKiB() - rssBefore < 16 * 1024, QByteArray::number(residentKiB() - rssBefore));
#else
        Q_UNUSED(rssBefore);
#endif
        // The rest go once they have taken nothing for a while. Changes keep
        // coming meanwhile: a viewer whose socket still has room has not
        // fallen behind yet (on a loaded machine fewer messages left during
        // the loop, and some never filled theirs).
        int step = 0;
        const auto allGone = [&] {
            f.session.colours.setValue(ColourGroup::DigitsFore, 2, 1 + ++step % 255);
            return f.server.viewerCount() == 0;
        };
        QVERIFY2(QTest::qWaitFor(allGone, 2 * Patience), QByteArray::number(f.server.viewerCount()));
        for (const auto &socket : stalled)
            socket->setReadBufferSize(0);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, Patience);
        QCOMPARE(f.server.viewerBacklog(), 0);
    }

    void viewerThatStopsReadingIsDropped()
    {
        const WebLimits limits;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.compose(2);
        LiveViewer reader(f.server.port());
        QVERIFY(reader.waitForMessages(1));
        reader.keepMessages = false;

        // A viewer that shakes hands, then takes nothing more off its socket.
        QTcpSocket stalled;
        stalled.connectToHost(QHostAddress::LocalHost, f.server.port());
        QVERIFY(
            QTest::qWaitFor([&] { return stalled.state() == QAbstractSocket::ConnectedState; }, Patience));
        stalled.write(webSocketHandshake("/live"));
        QVERIFY(QTest::qWaitFor([&] { return stalled.peek(12).startsWith("HTTP/1.1 101"); }, Patience));
        stalled.setReadBufferSize(1024);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 2, Patience);

        // Colour steps of the digits: every one a message of about fifty
        // elements, some 25 MB for each viewer.
        const qint64 rssBefore = residentKiB();
        qint64 worstBacklog = 0;
        int steps = 0;
        for (; steps < 3000; ++steps) {
            f.session.colours.setValue(ColourGroup::DigitsFore, 2, 1 + steps % 255);
            // The reader takes what it gets; the stalled one does not.
            QTest::qWait(1);
            worstBacklog = std::max(worstBacklog, f.server.viewerBacklog());
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 1, Patience);
        // Reading again, it finds the connection ended by the server.
        stalled.setReadBufferSize(0);
        QTRY_VERIFY_WITH_TIMEOUT((stalled.readAll(), stalled.state() == QAbstractSocket::UnconnectedState),
                                 Patience);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 1, Patience);
        // The backlog never grew past the bound by more than one message.
        QVERIFY2(worstBacklog < limits.maxViewerBacklog + 32 * 1024, QByteArray::number(worstBacklog));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // sanitizers inflate memory
        QVERIFY2(residentKiB() - rssBefore < 16 * 1024, QByteArray::number(residentKiB() - rssBefore));
#else
        Q_UNUSED(rssBefore);
#endif

        // The viewer that reads kept up and ends on the last step. Steps the
        // server's thread had not taken yet when the next came arrive as one
        // merged change, so on a loaded machine a few messages are fewer.
        QTRY_COMPARE_WITH_TIMEOUT(reader.element("LabA0").value("fore").toString().right(2),
                                  QStringLiteral("%1").arg(1 + (steps - 1) % 255, 2, 16, QLatin1Char('0')),
                                  Patience);
        QVERIFY2(reader.received > steps / 2 && reader.received <= 1 + steps,
                 QByteArray::number(reader.received));
        QCOMPARE(reader.closeCode, -1);
    }

    // A WebSocket viewer that never reads, with a receive buffer large
    // enough to take minutes of messages: its pings go unanswered, and it is
    // closed within seconds of the last frame it could have read, while a
    // page's viewer and an events viewer that read stay on.
    void viewerThatReadsNothingIsFoundWhateverItsBuffer()
    {
#if defined(Q_OS_LINUX)
        WebFixture f;
        QVERIFY(f.listening);
        f.openPort();
        f.compose(0);
        LiveViewer reader(f.server.port());
        QVERIFY(reader.waitForMessages(1));
        reader.keepMessages = false;
        QTcpSocket events;
        events.connectToHost(QHostAddress::LocalHost, f.server.port());
        events.write(get("/events"));
        QByteArray eventsGot;
        connect(&events, &QTcpSocket::readyRead, this, [&] { eventsGot += events.readAll(); });
        const Unread stalled(f.server.port(), 4 * 1024 * 1024, webSocketHandshake("/live"));
        QVERIFY(stalled.connected);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 3, Patience);

        // A running clock, ten frames a second.
        QElapsedTimer clock;
        clock.start();
        int frames = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++frames;
            QVERIFY(f.device.send(bytes({2, uchar('0' + frames % 10), uchar('0' + frames / 10 % 10), 3})));
        });
        tick.start(100);
        QVERIFY(QTest::qWaitFor([&] { return stalled.endedByServer(); }, 30'000));
        const qint64 foundMs = clock.elapsed();
        qInfo() << "a viewer that never read was closed after" << foundMs << "ms";
        QVERIFY2(foundMs < 10'000, QByteArray::number(foundMs));
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 2, Patience);

        // The others read all along, and stay past the same time again.
        QTest::qWait(int(foundMs));
        tick.stop();
        QCOMPARE(f.server.viewerCount(), 2);
        QCOMPARE(reader.closeCode, -1);
        QCOMPARE(events.state(), QAbstractSocket::ConnectedState);
        // (Under load some frames come merged into one message.)
        QTRY_VERIFY_WITH_TIMEOUT(reader.received >= frames / 2, Patience);
        QVERIFY(eventsGot.count("\"type\":\"change\"") >= frames / 2);
#else
        QSKIP("sets the client's receive buffer through the system's own sockets");
#endif
    }

    // A flood of frames for many ping intervals: a page's viewer and an
    // events viewer that read fall behind (each ping waits behind the
    // messages before it, and the viewer's own socket holds more), yet
    // answer and acknowledge in time: they stay, and end on the last frame.
    void readingViewersOutlastAFlood()
    {
        WebLimits limits;
        limits.pingMs = 100;
        limits.stuckViewerMs = 1'000;
        WebFixture f(limits);
        QVERIFY(f.listening);
        f.compose(0);
        LiveViewer reader(f.server.port());
        QVERIFY(reader.waitForMessages(1));
        reader.keepMessages = false;
        QTcpSocket events;
        events.connectToHost(QHostAddress::LocalHost, f.server.port());
        events.write(get("/events"));
        QByteArray eventsTail;
        connect(&events, &QTcpSocket::readyRead, this,
                [&] { eventsTail = (eventsTail + events.readAll()).right(16 * 1024); });
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 2, Patience);

        Board &board = f.session.board;
        int frames = 0;
        const auto digits = [&] {
            return QString::number(frames % 1000000).rightJustified(6, QLatin1Char('0'));
        };
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10 * limits.stuckViewerMs / 2) {
            for (int i = 0; i < 50; ++i) {
                ++frames;
                const QString text = digits();
                for (int c = 0; c < 6; ++c)
                    board.setCaption(cellId(c), text.mid(c, 1));
                board.frameCompleted();
            }
            QCoreApplication::processEvents();
        }
        QString line;
        const auto lineOne = [&] {
            line.clear();
            for (int c = 0; c < 6; ++c)
                line += reader.element(QStringLiteral("LabA%1").arg(c)).value("text").toString();
            return line;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lineOne(), digits(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(eventsTail.contains(",\"frames\":" + QByteArray::number(frames) + ','),
                                 Patience);
        qInfo() << frames << "frames in" << clock.elapsed() << "ms";
        QCOMPARE(reader.closeCode, -1);
        QCOMPARE(events.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(f.server.viewerCount(), 2);
    }

    // An events viewer that reads nothing, with its receive window full and
    // the board idle: the program holds nothing for it (the system took the
    // little that goes out), the system holds bytes the viewer does not
    // acknowledge, and that is enough to close it.
    void eventsViewerWithAFullWindowIsFound()
    {
#if defined(Q_OS_LINUX)
        WebFixture f;
        QVERIFY(f.listening);
        f.compose(4); // a snapshot larger than the viewer's window
        const Unread stalled(f.server.port(), 4096, get("/events"));
        QVERIFY(stalled.connected);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.viewerCount(), 1, Patience);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return stalled.endedByServer(); }, 30'000));
        qInfo() << "an events viewer with its window full was closed after" << clock.elapsed() << "ms";
        QVERIFY2(clock.elapsed() < 10'000, QByteArray::number(clock.elapsed()));
        QCOMPARE(f.server.viewerCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, Patience);
#else
        QSKIP("sets the client's receive buffer through the system's own sockets");
#endif
    }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"
