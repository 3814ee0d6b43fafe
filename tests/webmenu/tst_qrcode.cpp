// The QR codes of the addresses: real symbols that a reader decodes back to
// the address, as a phone's camera would.

#include "webmenu/qrcode.h"
#include "webmenu/qrimage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

// Encodes typical addresses, checks each symbol's size and finder patterns module by module, then
// has an outside reader decode its picture. The data function supplies an address and the version
// it must come out as, and the test of the same name runs once per row. Text that cannot be
// encoded must give a null code, and a null code a null image.
class TestQrCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressesDecode_data();
    void addressesDecode();
    void whatCannotBeEncoded();
};

void TestQrCode::addressesDecode_data()
{
    QTest::addColumn<QString>("text");
    // The version follows from the length in bytes: 22 for the loopback row need version 2, 34 and
    // 36 version 3, and the host name's 50 version 4.
    QTest::addColumn<int>("version");

    QTest::newRow("loopback") << QStringLiteral("http://127.0.0.1:8080/") << 2;
    QTest::newRow("lan overlay") << QStringLiteral("http://192.168.178.20:8080/overlay") << 3;
    QTest::newRow("ipv6") << QStringLiteral("http://[fd12:3456:789a:1::2b]:65535/") << 3;
    QTest::newRow("host name") << QStringLiteral("http://zeitnahme-pc-halle-2.fritz.box:8080/overlay") << 4;
}

void TestQrCode::addressesDecode()
{
    QFETCH(QString, text);
    QFETCH(int, version);

    const QrCode code = QrCode::encode(text);
    QVERIFY(!code.isNull());
    QCOMPARE(code.version(), version);
    // Version 2 gives 17 + 8 = 25 modules a side.
    QCOMPARE(code.size(), 17 + 4 * version);
    // Encoding is repeatable: the same text gives an equal symbol.
    QVERIFY(QrCode::encode(text) == code);

    // The three finder patterns: a dark ring, a light ring, a dark 3 x 3 core.
    const int last = code.size() - 7;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last)}) {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                // The distance from the centre, the larger of both axes: (0,0) is in ring 3 and
                // dark, (1,1) in ring 2 and light, (2,2) in ring 1 and dark.
                const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                QVERIFY2(code.dark(corner.x() + x, corner.y() + y) == (ring != 2),
                         qPrintable(QStringLiteral("finder at %1,%2").arg(corner.x()).arg(corner.y())));
            }
        }
    }

    const QString reader = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (reader.isEmpty())
        QSKIP("zbarimg (Debian zbar-tools) is not installed: the decoding is not checked");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("code.png"));
    const QImage image = qrImage(code, 4);
    // Four light modules on each side, at 4 pixels a module: version 2 comes to (25 + 8) * 4 = 132
    // pixels.
    QCOMPARE(image.width(), (code.size() + 8) * 4);
    QVERIFY(image.save(file));
    QProcess zbar;
    zbar.start(reader, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                        QStringLiteral("-Sqrcode.enable"), file});
    QVERIFY(zbar.waitForFinished(60000));
    QCOMPARE(zbar.exitCode(), 0);
    // The reader ends its line with a newline, which is no part of the address.
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), text);
}

void TestQrCode::whatCannotBeEncoded()
{
    QVERIFY(QrCode::encode(QString()).isNull());
    // Beyond the largest symbol's capacity (2331 bytes at level M).
    QVERIFY(QrCode::encode(QString(3000, QLatin1Char('x'))).isNull());
    QVERIFY(qrImage(QrCode(), 4).isNull());
}

// Encoding and QImage need no window system, so a core application will do.
QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
