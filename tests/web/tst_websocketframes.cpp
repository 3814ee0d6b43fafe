// The WebSocket wire format on bytes: the handshake's accept key, the
// server's frames in each length form, the reading of client frames, which
// must be masked, whole control frames, and within the size limit, and the
// messages they make up: fragments in order, text that is UTF-8 across
// them, the limit on the whole message, close codes that may be on the wire.

#include "web/websocketframes.h"

#include <QTest>

using namespace oxel;
using V = ClientFrame::Verdict;
using K = ClientMessages::Event::Kind;

// Feeds hand-built bytes to the codec at two levels: readClientFrame judges the one frame at the
// front of a buffer, while ClientMessages turns a stream of frames into events. clientFrame builds
// the input for both, and readAll drives the reader by dropping e.length bytes after each event
// and asking again until it answers Incomplete. Qt Test runs a slot once for each row that its
// _data twin adds. Both levels are given a limit of 4096 bytes, so the rows around that size must
// change with it.
Q_DECLARE_METATYPE(ClientFrame::Verdict)

namespace {

// A client frame: header, mask and the payload masked with it.
QByteArray clientFrame(quint8 first, QByteArray payload, bool masked = true)
{
    QByteArray out;
    out += char(first);
    const qsizetype n = payload.size();
    const char maskBit = masked ? char(0x80) : char(0);
    // Up to 125 the length sits in the second byte itself; 126 and 127 there announce a 16-bit or
    // 64-bit length instead. A masked payload of 300 bytes gives fe 01 2c.
    if (n < 126) {
        out += char(maskBit | char(n));
    } else if (n < 65536) {
        out += char(maskBit | 126);
        out += char(n >> 8);
        out += char(n & 0xff);
    } else {
        out += char(maskBit | 127);
        // Eight length bytes, the most significant first.
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((quint64(n) >> shift) & 0xff);
    }
    // Without masking, the four key bytes are left out along with the mask bit, so the frame is
    // well formed apart from being unmasked.
    if (masked) {
        const QByteArray mask("\x37\xfa\x21\x3d", 4);
        out += mask;
        // The key repeats every four bytes: 'H' (48) with 37 becomes 7f, the first payload byte of
        // the "Hello" in clientFrames_data. The payload came by value, so the caller's bytes stay
        // as they are.
        for (qsizetype i = 0; i < n; ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
    }
    return out + payload;
}

QByteArray closePayload(quint16 code, const QByteArray &reason = {})
{
    // The code goes high byte first: 1000 becomes 03 e8. The sum has to start with a QByteArray,
    // because adding two chars would add their numbers.
    return QByteArray(1, char(code >> 8)) + char(code & 0xff) + reason;
}

// Every event of the reader over `bytes` handed over in pieces of `step`
// bytes, as "text Hello", "ping x", "close 1000", "fail 1002".
QStringList readAll(const QByteArray &bytes, qsizetype step)
{
    // One reader serves the whole input, as an open fragmented message or a close must be
    // remembered from one frame to the next.
    ClientMessages reader(4096);
    QStringList out;
    QByteArray buffered;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        buffered += bytes.sliced(at, std::min(step, bytes.size() - at));
        // A continue in the switch asks for the next event; only Incomplete falls through to the
        // break below and fetches more bytes. So the reader must answer Incomplete after a Close
        // or Fail, or this would never end. When the input comes in one piece there is no second
        // turn, so an Incomplete after a mere fragment would lose the frames behind it.
        for (;;) {
            const ClientMessages::Event e = reader.read(buffered);
            buffered.remove(0, e.length);
            const QString payload = QString::fromUtf8(e.payload);
            switch (e.kind) {
            case K::Incomplete: break;
            case K::Message:
                // A text of more than 20 characters is listed by its size in bytes, which keeps
                // the rows at the limit readable: "text 4096".
                out << (e.opcode == WsOpcode::Text ? QStringLiteral("text ") : QStringLiteral("binary ")) +
                           (payload.size() > 20 ? QString::number(e.payload.size()) : payload);
                continue;
            case K::Ping: out << QStringLiteral("ping ") + payload; continue;
            case K::Pong: out << QStringLiteral("pong ") + payload; continue;
            case K::Close: out << QStringLiteral("close %1").arg(e.code); continue;
            case K::Fail: out << QStringLiteral("fail %1").arg(e.code); continue;
            }
            break;
        }
    }
    return out;
}

} // namespace

// Q_OBJECT in a .cpp file needs the moc output included at the end, or the class does not link.
class TestWebSocketFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptKey()
    {
        // The example of RFC 6455, section 1.3.
        QCOMPARE(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        QVERIFY(isWebSocketKey("dGhlIHNhbXBsZSBub25jZQ=="));
        // In turn: empty, both padding signs missing, one missing, a character outside the base64
        // alphabet at the right length, and more data after the padding.
        for (const char *bad : {"", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZQ=",
                                "dGhlIHNhbXBsZSBub25j*Q==", "dGhlIHNhbXBsZSBub25jZQ==dGhl"})
            QVERIFY2(!isWebSocketKey(bad), bad);
    }

    void serverFrameLengths_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("header");
        // The sizes lie on both sides of each change of form. The headers are 2 bytes, 2 + 2 and 2
        // + 8, with no mask key.
        QTest::newRow("short") << 125 << 2;
        QTest::newRow("16-bit") << 126 << 4;
        QTest::newRow("16-bit, largest") << 65535 << 4;
        QTest::newRow("64-bit") << 65536 << 10;
    }
    void serverFrameLengths()
    {
        QFETCH(int, size);
        QFETCH(int, header);
        const QByteArray payload(size, 'x');
        const QByteArray frame = textFrame(payload);
        QCOMPARE(frame.size(), size + header);
        QCOMPARE(quint8(frame[0]), quint8(0x81));
        QCOMPARE(quint8(frame[1]) & 0x80, 0); // never masked
        QCOMPARE(frame.sliced(header), payload);
        // The length byte is 9: two bytes for the code 1013 (03 f5) and seven for the reason.
        const QByteArray close = closeFrame(WsClose::TryAgainLater, "zu weit");
        QCOMPARE(close, QByteArray("\x88\x09\x03\xf5zu weit", 11));
    }

    void clientFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ClientFrame::Verdict>("verdict");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QByteArray>("payload");

        // RFC 6455, section 5.7: a masked "Hello".
        const QByteArray hello("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
        QTest::newRow("masked text") << hello << V::Ok << 1 << QByteArray("Hello");
        QTest::newRow("ping") << clientFrame(0x89, "hi") << V::Ok << 9 << QByteArray("hi");
        QTest::newRow("close with code")
            << clientFrame(0x88, "\x03\xe8") << V::Ok << 8 << QByteArray("\x03\xe8");
        QTest::newRow("16-bit length")
            << clientFrame(0x82, QByteArray(300, 'b')) << V::Ok << 2 << QByteArray(300, 'b');
        QTest::newRow("at the limit")
            << clientFrame(0x81, QByteArray(4096, 'a')) << V::Ok << 1 << QByteArray(4096, 'a');

        // From here on only the verdict is compared; the opcode and payload columns are fillers.
        QTest::newRow("nothing") << QByteArray() << V::Incomplete << 0 << QByteArray();
        QTest::newRow("header only") << hello.first(2) << V::Incomplete << 0 << QByteArray();
        QTest::newRow("mask cut") << hello.first(5) << V::Incomplete << 0 << QByteArray();
        QTest::newRow("payload cut") << hello.first(10) << V::Incomplete << 0 << QByteArray();
        // Three bytes end between the two bytes of the 16-bit length.
        QTest::newRow("length cut") << clientFrame(0x82, QByteArray(300, 'b')).first(3) << V::Incomplete << 0
                                    << QByteArray();

        QTest::newRow("unmasked") << clientFrame(0x81, "Hello", false) << V::ProtocolError << 0
                                  << QByteArray();
        // c1 is 81, a final text frame, with the bit 40 set as well.
        QTest::newRow("reserved bit") << clientFrame(0xc1, "x") << V::ProtocolError << 0 << QByteArray();
        QTest::newRow("unknown opcode") << clientFrame(0x83, "x") << V::ProtocolError << 0 << QByteArray();
        QTest::newRow("unknown control") << clientFrame(0x8b, "x") << V::ProtocolError << 0 << QByteArray();
        // 09 is a ping without the FIN bit 80; control frames may not be fragmented.
        QTest::newRow("fragmented ping") << clientFrame(0x09, "x") << V::ProtocolError << 0 << QByteArray();
        // A control frame may carry 125 bytes at most, so 126 is the first size refused.
        QTest::newRow("long ping") << clientFrame(0x89, QByteArray(126, 'p')) << V::ProtocolError << 0
                                   << QByteArray();
        QByteArray longForm = clientFrame(0x81, QByteArray(200, 'a'));
        // 200 was written as 00 c8 in bytes 2 and 3; overwriting them with 100 leaves a length
        // that would have fitted into the second byte.
        longForm[2] = 0;
        longForm[3] = char(100); // 100 in the 16-bit form
        QTest::newRow("length not in its shortest form") << longForm << V::ProtocolError << 0 << QByteArray();

        // Refused from the header alone: the payload is never waited for.
        QTest::newRow("over the limit")
            << clientFrame(0x81, QByteArray(4097, 'a')).first(8) << V::TooBig << 0 << QByteArray();
        // 14 bytes are the complete header, 2 + 8 + 4 for the mask key, and no payload at all.
        QTest::newRow("64-bit length")
            << clientFrame(0x82, QByteArray(70000, 'a')).first(14) << V::TooBig << 0 << QByteArray();
    }
    void clientFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ClientFrame::Verdict, verdict);
        QFETCH(int, opcode);
        QFETCH(QByteArray, payload);
        // Another frame after it changes nothing about the first.
        const QByteArray next = verdict == V::Ok ? clientFrame(0x8a, "") : QByteArray();
        // The frame put behind is an empty pong, and only for Ok rows: behind a cut frame its
        // bytes would pass for the missing ones.
        const ClientFrame frame = readClientFrame(bytes + next, 4096);
        QCOMPARE(frame.verdict, verdict);
        if (verdict != V::Ok)
            return;
        QCOMPARE(int(frame.opcode), opcode);
        QVERIFY(frame.fin);
        QCOMPARE(frame.payload, payload);
        // The length covers header, key and payload but not the pong behind, since a caller
        // removes that many bytes to reach the next frame.
        QCOMPARE(frame.length, bytes.size());
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("events");
        const auto f = [](quint8 first, const QByteArray &payload) { return clientFrame(first, payload); };
        const auto list = [](std::initializer_list<const char *> items) {
            QStringList out;
            for (const char *item : items)
                out << QString::fromUtf8(item);
            return out;
        };

        QTest::newRow("whole messages")
            << f(0x81, "a") + f(0x82, "\xff\xfe") << list({"text a", "binary \ufffd\ufffd"});
        // 01 opens a text without FIN, 00 continues it, and 80 is the continuation that ends it.
        QTest::newRow("fragments") << f(0x01, "Hel") + f(0x00, "l") + f(0x80, "o") << list({"text Hello"});
        // The control frames are reported at once, so they come before the message whose fragments
        // surround them.
        QTest::newRow("control frames between fragments")
            << f(0x01, "Hel") + f(0x89, "p") + f(0x8a, "q") + f(0x80, "lo")
            << list({"ping p", "pong q", "text Hello"});
        // The euro sign is e2 82 ac. Its first two bytes end a fragment, so an unfinished
        // character there must be carried over, not refused.
        QTest::newRow("a character split across fragments")
            << f(0x01, "1,5 \xe2\x82") + f(0x80, "\xac") << list({"text 1,5 €"});
        QTest::newRow("four-byte character") << f(0x81, "\xf0\x9f\x8f\x81") << list({"text 🏁"});
        QTest::newRow("whole message at the limit")
            << f(0x01, QByteArray(2000, 'a')) + f(0x80, QByteArray(2096, 'a')) << list({"text 4096"});

        QTest::newRow("not UTF-8") << f(0x81, "\xc3\x28") << list({"fail 1007"});
        // c0 af would decode to 2f, the slash, which has to be written as one byte; the next row
        // does the same with three.
        QTest::newRow("overlong slash") << f(0x81, "\xc0\xaf") << list({"fail 1007"});
        QTest::newRow("overlong three bytes") << f(0x81, "\xe0\x80\xaf") << list({"fail 1007"});
        // ed a0 80 would be U+D800, and f4 90 80 80 in the next row U+110000.
        QTest::newRow("surrogate") << f(0x81, "\xed\xa0\x80") << list({"fail 1007"});
        QTest::newRow("past U+10FFFF") << f(0x81, "\xf4\x90\x80\x80") << list({"fail 1007"});
        // The same open bytes that may end a fragment are an error where the message ends.
        QTest::newRow("cut character at the end") << f(0x81, "a\xe2\x82") << list({"fail 1007"});
        // Refused with its first fragment, before the message ends.
        QTest::newRow("bad byte in the first fragment") << f(0x01, "ok\xff") << list({"fail 1007"});
        QTest::newRow("cut character across the last fragment")
            << f(0x01, "\xe2") + f(0x80, "\x82") << list({"fail 1007"});

        QTest::newRow("continuation without a message") << f(0x80, "x") << list({"fail 1002"});
        QTest::newRow("text inside a fragmented message")
            << f(0x01, "a") + f(0x81, "b") << list({"fail 1002"});
        QTest::newRow("binary inside a fragmented message")
            << f(0x02, "a") + f(0x02, "b") << list({"fail 1002"});
        QTest::newRow("continuation after a whole message")
            << f(0x81, "a") + f(0x80, "b") << list({"text a", "fail 1002"});
        // Each frame is within the limit alone, and so are the first two together with 4000 bytes;
        // the third brings the sum to 6000.
        QTest::newRow("three fragments over the limit")
            << f(0x01, QByteArray(2000, 'a')) + f(0x00, QByteArray(2000, 'a')) +
                   f(0x80, QByteArray(2000, 'a'))
            << list({"fail 1009"});
        QTest::newRow("fragmented close") << f(0x08, closePayload(1000)) << list({"fail 1002"});
        // 2 + 124 bytes make 126, one more than a control frame may carry.
        QTest::newRow("long close") << f(0x88, closePayload(1000, QByteArray(124, 'r')))
                                    << list({"fail 1002"});

        // An empty close payload is valid and is reported as 1000.
        QTest::newRow("close without a code") << f(0x88, "") << list({"close 1000"});
        QTest::newRow("close with a reason") << f(0x88, closePayload(1001, "tschüß")) << list({"close 1001"});
        for (const int code : {1000, 1002, 1003, 1007, 1011, 1013, 3000, 4999})
            QTest::newRow(qPrintable(QStringLiteral("close %1").arg(code)))
                << f(0x88, closePayload(quint16(code))) << QStringList{QStringLiteral("close %1").arg(code)};
        // Besides the ends of the 16-bit range these are neighbours of the allowed codes, such as
        // 2999 and 5000, and codes like 1005 and 1006 that the standard keeps off the wire.
        for (const int code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535})
            QTest::newRow(qPrintable(QStringLiteral("close %1").arg(code)))
                << f(0x88, closePayload(quint16(code))) << list({"fail 1002"});
        QTest::newRow("close with one byte") << f(0x88, "\x03") << list({"fail 1002"});
        QTest::newRow("close reason not UTF-8") << f(0x88, closePayload(1000, "\xff")) << list({"fail 1007"});
        QTest::newRow("nothing after a close") << f(0x88, "") + f(0x81, "a") << list({"close 1000"});
        // The ping behind the failure is well formed, so its absence from the list shows that the
        // reader has stopped.
        QTest::newRow("nothing after a failure") << f(0x80, "") + f(0x89, "a") << list({"fail 1002"});
    }
    // Whole, and byte by byte as a slow link hands them over: the same events.
    void messages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, events);
        // No row is empty, so the step is at least 1 and the loop in readAll moves on.
        QCOMPARE(readAll(bytes, bytes.size()), events);
        QCOMPARE(readAll(bytes, 1), events);
    }
};

// Only bytes are handled here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestWebSocketFrames)
#include "tst_websocketframes.moc"
