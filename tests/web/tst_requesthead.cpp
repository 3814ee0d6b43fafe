// The gate's reading of a request head, on bytes: what passes on, what is
// refused and with which verdict, and what waits for more bytes.

#include "web/requesthead.h"

#include <QTest>

using namespace oxel;
using V = RequestHead::Verdict;

// Makes the verdict known to Qt's meta-type system, so that it can be stored as a column of the
// data tables and read back with QFETCH.
Q_DECLARE_METATYPE(RequestHead::Verdict)

class TestRequestHead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first and then verdicts() once for each row. The values of a row are
    // streamed in the order of the columns. Rows with a verdict other than Ok carry an empty path
    // and false, which verdicts() does not compare.
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<RequestHead::Verdict>("verdict");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("upgrade");

        // Each line brings its own CRLF, so a row adds a single CRLF to end the head. Connection
        // is a list with another token first, so the upgrade has to be found inside the list.
        const QByteArray ws = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        const QByteArray none;
        QTest::newRow("plain GET") << QByteArray("GET /board.json HTTP/1.1\r\nHost: x\r\n\r\n") << V::Ok
                                   << QByteArray("/board.json") << false;
        QTest::newRow("HEAD, HTTP/1.0")
            << QByteArray("HEAD / HTTP/1.0\r\n\r\n") << V::Ok << QByteArray("/") << false;
        // The path ends at the question mark: /overlay?x=<1>#top gives /overlay.
        QTest::newRow("query and fragment cut") << QByteArray("GET /overlay?x=<1>#top HTTP/1.1\r\n\r\n")
                                                << V::Ok << QByteArray("/overlay") << false;
        QTest::newRow("WebSocket upgrade") << QByteArray("GET /live HTTP/1.1\r\nHost: x\r\n" + ws + "\r\n")
                                           << V::Ok << QByteArray("/live") << true;
        // Still a valid request: only the upgrade flag stays false.
        QTest::newRow("upgrade without Connection token")
            << QByteArray("GET /live HTTP/1.1\r\nUpgrade: websocket\r\n\r\n") << V::Ok << QByteArray("/live")
            << false;
        // A declared length of zero means no body, unlike the length of 10 further down, which is
        // refused.
        QTest::newRow("content length zero")
            << QByteArray("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << V::Ok << QByteArray("/") << false;

        // Ignored before the request line, as a client may send one after
        // an earlier request.
        QTest::newRow("empty line first") << QByteArray("\r\nGET /live HTTP/1.1\r\nHost: x\r\n" + ws + "\r\n")
                                          << V::Ok << QByteArray("/live") << true;
        QTest::newRow("tab in a value")
            << QByteArray("GET / HTTP/1.1\r\nUser-Agent: a\tb\r\n\r\n") << V::Ok << QByteArray("/") << false;
        // The bytes contain CRLF CRLF, yet no request line has come, so this must not be taken for
        // the end of a head.
        QTest::newRow("empty lines only") << QByteArray("\r\n\r\n\r") << V::Incomplete << none << false;
        QTest::newRow("half a head") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n") << V::Incomplete << none
                                     << false;
        QTest::newRow("nothing yet") << QByteArray() << V::Incomplete << none << false;

        QTest::newRow("POST") << QByteArray("POST / HTTP/1.1\r\n\r\n") << V::MethodNotAllowed << none
                              << false;
        // Both the method and the body are at fault here, and the verdict on the method is the one
        // expected.
        QTest::newRow("PUT with body") << QByteArray("PUT /board.json HTTP/1.1\r\nContent-Length: 3\r\n\r\n")
                                       << V::MethodNotAllowed << none << false;
        // HTTP methods are case-sensitive, so get is not GET.
        QTest::newRow("lower-case get")
            << QByteArray("get / HTTP/1.1\r\n\r\n") << V::MethodNotAllowed << none << false;
        QTest::newRow("GET with body") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 10\r\n\r\n")
                                       << V::BodyNotAllowed << none << false;
        QTest::newRow("GET chunked") << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                     << V::BodyNotAllowed << none << false;

        QTest::newRow("absolute target")
            << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << V::BadRequest << none << false;
        // PRI is no allowed method either, but the expected verdict is BadRequest, not
        // MethodNotAllowed.
        QTest::newRow("HTTP/2 preface")
            << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << V::BadRequest << none << false;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << V::BadRequest << none << false;
        QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: x\r\n\r\n") << V::BadRequest << none
                                 << false;
        // The line that starts with a space would continue the field before it. It is refused, not
        // joined to that field.
        QTest::newRow("folded header")
            << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << V::BadRequest << none << false;
        QTest::newRow("space before colon")
            << QByteArray("GET / HTTP/1.1\r\nHost : x\r\n\r\n") << V::BadRequest << none << false;
        QTest::newRow("control in target")
            << QByteArray("GET /a\x01 HTTP/1.1\r\n\r\n") << V::BadRequest << none << false;
        // The character is appended as a char, so the NUL stays in the bytes where a C string
        // would end at it. Tab is not in the list because the row above lets it pass.
        for (const char c : {'\0', '\x01', '\n', '\x1f', '\x7f'})
            QTest::newRow(qPrintable(QStringLiteral("control %1 in a value").arg(int(c))))
                << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-A: a") + c + QByteArray("b\r\n\r\n")
                << V::BadRequest << none << false;
        // Refused before the head ends: none of these can become a request.
        QTest::newRow("bare LF only")
            << QByteArray("GET / HTTP/1.1\nHost: x\n\n") << V::BadRequest << none << false;
        // The length is given because the data contains zero bytes, at which a plain C string
        // would stop.
        QTest::newRow("TLS hello, cut")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03", 10) << V::BadRequest << none << false;
        // The request line is complete, so it can be judged without the rest of the head.
        QTest::newRow("bad request line, head unfinished")
            << QByteArray("GET http://x/ HTTP/1.1\r\nHost: x\r\n") << V::BadRequest << none << false;
        // The CR has come without its LF, so the line is not complete and the verdict has to wait.
        QTest::newRow("request line unfinished")
            << QByteArray("GET /board.json HTTP/1.1\r") << V::Incomplete << none << false;
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10) << V::BadRequest << none
                                << false;
    }
    void verdicts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(RequestHead::Verdict, verdict);
        QFETCH(QByteArray, path);
        QFETCH(bool, upgrade);
        const RequestHead head = readRequestHead(bytes);
        QCOMPARE(head.verdict, verdict);
        // The other fields are compared for accepted heads only. The length runs through the blank
        // line: in the plain GET row CRLF CRLF starts at 33, so it is 37. Empty lines before the
        // request count too.
        if (verdict == V::Ok) {
            QCOMPARE(head.path, path);
            QCOMPARE(head.webSocketUpgrade, upgrade);
            QCOMPARE(head.length, bytes.indexOf("\r\n\r\n") + 4);
        }
    }

    void limits_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("valueSize");
        QTest::addColumn<RequestHead::Verdict>("verdict");
        // 64 fields make 1160 bytes in all, far below 8192, so the next row, with 65, can fail
        // only by its count.
        QTest::newRow("many small fields within") << 64 << 10 << V::Ok;
        QTest::newRow("one field too many") << 65 << 10 << V::TooLarge;
        // With one field the head is 25 bytes longer than the value: 8025 bytes fit into 8192, and
        // the 9025 of the next row do not.
        QTest::newRow("just under the bytes") << 1 << 8000 << V::Ok;
        QTest::newRow("over the bytes") << 1 << 9000 << V::TooLarge;
    }
    void limits()
    {
        QFETCH(int, fields);
        QFETCH(int, valueSize);
        QFETCH(RequestHead::Verdict, verdict);
        QByteArray bytes = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < fields; ++i)
            bytes += "X-" + QByteArray::number(i) + ": " + QByteArray(valueSize, 'v') + "\r\n";
        bytes += "\r\n";
        // The limits are passed explicitly, since the rows are worked out for 8192 bytes and 64
        // fields.
        QCOMPARE(readRequestHead(bytes, HeadLimits{8 * 1024, 64}).verdict, verdict);
    }

    // Bytes that never end the head are refused once they pass the limit,
    // not gathered for ever.
    void endlessHeadIsRefusedAtTheLimit()
    {
        // Without an end of the head, 1023 bytes still wait and 1024 are refused: reaching the
        // limit is enough.
        const HeadLimits limits{1024, 64};
        QCOMPARE(readRequestHead(QByteArray(1023, 'a'), limits).verdict, V::Incomplete);
        QCOMPARE(readRequestHead(QByteArray(1024, 'a'), limits).verdict, V::TooLarge);
        // An end beyond the limit does not count.
        const QByteArray late = "GET / HTTP/1.1\r\nX: " + QByteArray(1100, 'v') + "\r\n\r\n";
        // This head is complete and well formed, but is 16 + 3 + 1100 + 4 = 1123 bytes long, so
        // only its size can refuse it.
        QCOMPARE(readRequestHead(late, limits).verdict, V::TooLarge);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRequestHead)
#include "tst_requesthead.moc"
