/*
 * Checks the conversion between colours and fixed-width decimal text. Data rows feed leadingNumber
 * first, then readRgbCode, which reads one number from each three-character field. The last test
 * takes five colours through formatColourSet and back through readColourSet, so writer and reader
 * must agree on field width and order.
 */
#include "setup/colourcodes.h"

#include <QTest>

using namespace oxel;

class TestColourCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("digits") << "255" << qint64(255);
        QTest::newRow("leading blanks") << "  42x" << qint64(42);
        QTest::newRow("no digits") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("sign") << "-12" << qint64(-12);
        QTest::newRow("fraction stops") << "12.9" << qint64(12);
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(oxel::leadingNumber(text), number);
    }

    void hugeNumbersSaturateWithoutOverflow()
    {
        // 26 digits don't fit in a qint64. The result must still lie beyond the right end of
        // 0..255, or clamping would pick the wrong colour.
        QVERIFY(oxel::leadingNumber(u"99999999999999999999999999") > 255);
        QVERIFY(oxel::leadingNumber(u"-99999999999999999999999999") < 0);
    }

    void rgbCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("plain") << "255255000" << 255 << 255 << 0;
        QTest::newRow("short gives 0") << "255" << 255 << 0 << 0;
        // Splits into "12a", "  7" and " 99": blanks before the digits and letters after them are
        // ignored, giving 12, 7, 99.
        QTest::newRow("field without digits") << "12a  7 99" << 12 << 7 << 99;
        QTest::newRow("field starting with a letter") << "255x12000" << 255 << 0 << 0;
        QTest::newRow("above 255 clamps") << "999000000" << 255 << 0 << 0;
        // The sign takes up one of the three characters: "-10" clamps to 0, then "020" and "030".
        QTest::newRow("sign clamps") << "-10020030" << 0 << 20 << 30;
    }
    void rgbCode()
    {
        QFETCH(QString, code);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QCOMPARE(readRgbCode(code), (Rgb{red, green, blue}));
    }

    void colourSetRoundTrip()
    {
        const ColourSetValues factory{Rgb{255, 255, 0}, Rgb{0, 0, 0}, Rgb{200, 200, 0}, Rgb{50, 50, 0},
                                      Rgb{0, 0, 0}};
        const QString text = formatColourSet(factory);
        QCOMPARE(text, QStringLiteral("255255000000000000200200000050050000000000000"));
        QCOMPARE(readColourSet(text), factory);
        QCOMPARE(formatRgbCode(Rgb{0, 7, 255}), QStringLiteral("000007255"));
    }
};

QTEST_GUILESS_MAIN(TestColourCodes)
#include "tst_colourcodes.moc"
