// The WebSocket wire format on bytes: the handshake's accept key, the
// server's frames in each length form, and the reading of client frames,
// which must be masked, whole control frames, and within the size limit.

#include "web/websocketframes.h"

#include <QTest>

using namespace oxel;
using V = ClientFrame::Verdict;

// Registers the enum as a metatype so that a verdict can be a column of the clientFrames table.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ClientFrame::Verdict)

namespace {

// A client frame: header, mask and the payload masked with it.
QByteArray clientFrame(quint8 first, QByteArray payload, bool masked = true)
{
    // The first byte goes out as given, so a row can set fin, reserved bits and opcode freely. The
    // length takes its shortest form; a frame that breaks this rule has to be patched afterwards.
    QByteArray out;
    out += char(first);
    const qsizetype n = payload.size();
    const char maskBit = masked ? char(0x80) : char(0);
    if (n < 126) {
        out += char(maskBit | char(n));
    } else if (n < 65536) {
        out += char(maskBit | 126);
        // High byte first: 300 is 0x012c and goes out as 01 2c.
        out += char(n >> 8);
        out += char(n & 0xff);
    } else {
        out += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((quint64(n) >> shift) & 0xff);
    }
    if (masked) {
        // The same mask as in the "Hello" sample of clientFrames_data. Its four bytes repeat over
        // the payload: the fifth letter, 'o' (0x6f), meets 0x37 again and becomes 0x58.
        const QByteArray mask("\x37\xfa\x21\x3d", 4);
        out += mask;
        for (qsizetype i = 0; i < n; ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
    }
    return out + payload;
}

} // namespace

class TestWebSocketFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptKey()
    {
        // The example of RFC 6455, section 1.3.
        QCOMPARE(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        QVERIFY(isWebSocketKey("dGhlIHNhbXBsZSBub25jZQ=="));
        // In order: empty, no padding, half the padding, a character outside the base64 alphabet
        // at the right length, and more data after the padding.
        for (const char *bad : {"", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZQ=",
                                "dGhlIHNhbXBsZSBub25j*Q==", "dGhlIHNhbXBsZSBub25jZQ==dGhl"})
            QVERIFY2(!isWebSocketKey(bad), bad);
    }

    void serverFrameLengths_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("header");
        // The sizes sit on both sides of each switch of length form. The header is 2 bytes, plus 2
        // for a 16-bit length or 8 for a 64-bit one.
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
        const QByteArray close = closeFrame(WsClose::TryAgainLater, "zu weit");
        // Length 9 is two bytes of code, 0x03f5 or 1013, and seven of reason. The explicit 11
        // counts the two header bytes too.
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
        // 0x03e8 is code 1000. The reader leaves it in the payload as raw bytes.
        QTest::newRow("close with code")
            << clientFrame(0x88, "\x03\xe8") << V::Ok << 8 << QByteArray("\x03\xe8");
        QTest::newRow("16-bit length")
            << clientFrame(0x82, QByteArray(300, 'b')) << V::Ok << 2 << QByteArray(300, 'b');
        QTest::newRow("at the limit")
            << clientFrame(0x81, QByteArray(4096, 'a')) << V::Ok << 1 << QByteArray(4096, 'a');

        // Where the verdict is not Ok, opcode and payload are only fillers: clientFrames returns
        // before comparing them.
        QTest::newRow("nothing") << QByteArray() << V::Incomplete << 0 << QByteArray();
        QTest::newRow("header only") << hello.first(2) << V::Incomplete << 0 << QByteArray();
        QTest::newRow("mask cut") << hello.first(5) << V::Incomplete << 0 << QByteArray();
        QTest::newRow("payload cut") << hello.first(10) << V::Incomplete << 0 << QByteArray();
        // Three bytes hold just the first of the two length bytes, so the size is not known yet.
        QTest::newRow("length cut") << clientFrame(0x82, QByteArray(300, 'b')).first(3) << V::Incomplete << 0
                                    << QByteArray();

        QTest::newRow("unmasked") << clientFrame(0x81, "Hello", false) << V::ProtocolError << 0
                                  << QByteArray();
        // 0xc1 is a final text frame, 0x81, with the reserved bit 0x40 added.
        QTest::newRow("reserved bit") << clientFrame(0xc1, "x") << V::ProtocolError << 0 << QByteArray();
        QTest::newRow("unknown opcode") << clientFrame(0x83, "x") << V::ProtocolError << 0 << QByteArray();
        QTest::newRow("unknown control") << clientFrame(0x8b, "x") << V::ProtocolError << 0 << QByteArray();
        QTest::newRow("fragmented ping") << clientFrame(0x09, "x") << V::ProtocolError << 0 << QByteArray();
        // 126 is one byte more than a control frame may carry.
        QTest::newRow("long ping") << clientFrame(0x89, QByteArray(126, 'p')) << V::ProtocolError << 0
                                   << QByteArray();
        // 200 bytes make the helper choose the 16-bit form, whose length sits in bytes 2 and 3.
        // More than the claimed 100 bytes still follow, so the frame cannot pass for Incomplete.
        QByteArray longForm = clientFrame(0x81, QByteArray(200, 'a'));
        longForm[2] = 0;
        longForm[3] = char(100); // 100 in the 16-bit form
        QTest::newRow("length not in its shortest form") << longForm << V::ProtocolError << 0 << QByteArray();

        // Refused from the header alone: the payload is never waited for.
        QTest::newRow("over the limit")
            << clientFrame(0x81, QByteArray(4097, 'a')).first(8) << V::TooBig << 0 << QByteArray();
        // 14 bytes are the whole header: 2, then 8 of length and 4 of mask.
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
        // The trailing pong is added to Ok rows only, since after a cut frame its bytes would fill
        // the gap and change the verdict. 4096 is the limit the table's sizes are built around.
        const ClientFrame frame = readClientFrame(bytes + next, 4096);
        QCOMPARE(frame.verdict, verdict);
        if (verdict != V::Ok)
            return;
        QCOMPARE(int(frame.opcode), opcode);
        QVERIFY(frame.fin);
        QCOMPARE(frame.payload, payload);
        // The length covers header, mask and payload but not the pong: 11 for "Hello", though 17
        // bytes were passed in. It tells where the next frame starts.
        QCOMPARE(frame.length, bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestWebSocketFrames)
#include "tst_websocketframes.moc"
