/*
 * Checks the text notation for display frames against the exact bytes it must become. Each case
 * passes through encodeFrame, whose result carries either bytes or an error text; one table pins
 * the bytes, a second the wording of refusals. A third feeds demoFrame's text through the same
 * encoder, so the demo's column layout is tested as the wire shows it.
 */
#include "demo.h"
#include "framenotation.h"
#include "support/bytes.h"

#include <QTest>

using oxel::testing::bytes;

class TestFrameNotation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodes_data();
    void encodes();
    void refuses_data();
    void refuses();
    void demoLinesStandUnderTheirCaptions_data();
    void demoLinesStandUnderTheirCaptions();
};

// A mark is written after its character but sent before it: "12:" becomes '1', C, '2'. Marks take
// no place of their own, and a bar fills up with spaces to the next multiple of six characters.
void TestFrameNotation::encodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");

    const int P = oxelsim::PointCode;
    const int C = oxelsim::ColonCode;
    QTest::newRow("empty") << QByteArray("") << bytes({2, 3});
    QTest::newRow("time") << QByteArray("12:34.56") << bytes({2, '1', C, '2', '3', P, '4', '5', '6', 3});
    QTest::newRow("time and start number")
        << QByteArray(" 1:02.50|   117")
        << bytes({2, ' ', C, '1', '0', P, '2', '5', '0', ' ', ' ', ' ', '1', '1', '7', 3});
    // Two characters stand before the bar, so four spaces complete the six.
    QTest::newRow("bar mid-line") << QByteArray("12|3") << bytes({2, '1', '2', ' ', ' ', ' ', ' ', '3', 3});
    QTest::newRow("bar first") << QByteArray("|1") << bytes({2, ' ', ' ', ' ', ' ', ' ', ' ', '1', 3});
    // With exactly six characters the line is already full and the bar adds nothing; only a second
    // bar adds a whole blank line.
    QTest::newRow("bar after sixth") << QByteArray("abcdef|g")
                                     << bytes({2, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 3});
    QTest::newRow("bar after marked sixth")
        << QByteArray("abcdef.|g") << bytes({2, 'a', 'b', 'c', 'd', 'e', P, 'f', 'g', 3});
    QTest::newRow("two bars after sixth")
        << QByteArray("abcdef||g")
        << bytes({2, 'a', 'b', 'c', 'd', 'e', 'f', ' ', ' ', ' ', ' ', ' ', ' ', 'g', 3});
    QTest::newRow("escaped point") << QByteArray("1\\.") << bytes({2, '1', '.', 3});
    QTest::newRow("escaped colon") << QByteArray("\\:") << bytes({2, ':', 3});
    QTest::newRow("escaped bar") << QByteArray("1\\|2") << bytes({2, '1', '|', '2', 3});
    QTest::newRow("escaped backslash") << QByteArray("\\\\.") << bytes({2, P, '\\', 3});
    // The escape takes exactly two digits, so the 'b' after "02" is a character although it could
    // be a hex digit.
    QTest::newRow("hex byte") << QByteArray("a\\x02b") << bytes({2, 'a', 2, 'b', 3});
    // The escaped byte equals PointCode, yet counts as a character and can therefore carry the
    // colon.
    QTest::newRow("hex separator code is a character") << QByteArray("\\xeF:") << bytes({2, C, P, 3});
    const QByteArray past24("abcdefghijklmnopqrstuvwxy");
    QTest::newRow("past the 24th") << past24 << QByteArray(1, '\x02') + past24 + QByteArray(1, '\x03');
}

void TestFrameNotation::encodes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);

    const oxelsim::EncodedFrame frame = oxelsim::encodeFrame(text.toStdString());
    // The error is compared first, so a refused text fails with its message and not with a bare
    // difference in bytes.
    QCOMPARE(QString::fromStdString(frame.error), QString());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.bytes.data()), qsizetype(frame.bytes.size())),
             wire);
}

// Columns count from 1 in the text as written, bars and backslashes included. A mark never reaches
// back across a bar, neither to the padding nor to a full sixth character.
void TestFrameNotation::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("leading point") << QByteArray(".1") << "a '.' at column 1 follows no character";
    QTest::newRow("colon after bar") << QByteArray("12|:3") << "a ':' at column 4 follows no character";
    QTest::newRow("point after bar after sixth")
        << QByteArray("abcdef|.") << "a '.' at column 8 follows no character";
    QTest::newRow("second mark") << QByteArray("1.:")
                                 << "a ':' at column 3 follows a character that has a mark already";
    QTest::newRow("trailing backslash") << QByteArray("12\\") << "a '\\' at the end takes no character";
    QTest::newRow("hex without digits") << QByteArray("1\\x") << "\"\\x\" at column 2 needs two hex digits";
    QTest::newRow("hex one digit") << QByteArray("\\x4") << "\"\\x\" at column 1 needs two hex digits";
    QTest::newRow("hex bad digit") << QByteArray("\\x4g") << "\"\\x\" at column 1 needs two hex digits";
}

void TestFrameNotation::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    const oxelsim::EncodedFrame frame = oxelsim::encodeFrame(text.toStdString());
    QCOMPARE(QString::fromStdString(frame.error), error);
}

void TestFrameNotation::demoLinesStandUnderTheirCaptions_data()
{
    QTest::addColumn<int>("startNumber");
    QTest::addColumn<qlonglong>("running");
    // Times are in hundredths of a second: 725 shows as 7.25. A last time of 0 leaves lines three
    // and four blank, while a running time of 0 still shows 0.00.
    QTest::addColumn<qlonglong>("last");
    QTest::addColumn<QByteArray>("wire"); // the four lines, as the device sends them
    const int P = oxelsim::PointCode;
    const int C = oxelsim::ColonCode;
    // Start number, running time, speed over 100 m, finish time.
    QTest::newRow("first runner on course")
        << 101 << 725LL << 0LL << bytes({2,   ' ', ' ', ' ', '1', '0', '1', ' ', ' ', ' ', P,   '7', '2', '5',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 3});
    // 100 m in 15.00 s is 6.67 m/s, shown as 24.0 km/h; 6250 becomes 1:02.50.
    QTest::newRow("after a finish in 15 s")
        << 102 << 6250LL << 1500LL
        << bytes({2,   ' ', ' ', ' ', '1', '0', '2', ' ', C,   '1', '0', P,   '2', '5', '0',
                  ' ', ' ', ' ', '2', P,   '4', '0', ' ', ' ', '1', P,   '5', '0', '0', 3});
    // 100 m in 45.00 s gives 8.0 km/h, one digit fewer, so the line gains a leading space to stay
    // right-aligned.
    QTest::newRow("after a finish in 45 s")
        << 117 << 0LL << 4500LL
        << bytes({2,   ' ', ' ', ' ', '1', '1', '7', ' ', ' ', ' ', P,   '0', '0', '0', ' ',
                  ' ', ' ', ' ', P,   '8', '0', ' ', ' ', '4', P,   '5', '0', '0', 3});
}

void TestFrameNotation::demoLinesStandUnderTheirCaptions()
{
    QFETCH(int, startNumber);
    QFETCH(qlonglong, running);
    QFETCH(qlonglong, last);
    QFETCH(QByteArray, wire);
    const oxelsim::EncodedFrame frame = oxelsim::encodeFrame(oxelsim::demoFrame(startNumber, running, last));
    QVERIFY(frame.error.empty());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.bytes.data()), qsizetype(frame.bytes.size())),
             wire);
}

QTEST_GUILESS_MAIN(TestFrameNotation)
#include "tst_framenotation.moc"
