/*
 * Checks the rounding of twips down to whole pixels and the search for the largest font size at
 * which one text stays under a width limit and another under a height limit. Tables give worked
 * answers with a measurer of fixed character sizes; random cases then hold the fast search against
 * the scan, first with that measurer and then with the real font. The real font's growth with size
 * is tested on its own, and the last test measures each chosen size and its next larger neighbour
 * against the limits.
 */
#include "compose/fitting.h"
#include "platform/gui/qttextmeasurer.h"
#include "testmeasurer.h"

#include <QRandomGenerator>
#include <QTest>

using namespace oxel;

namespace {

// Every character a caption can hold: printable ASCII and the upper half of
// Windows-1252 that has printable characters.
QString captionCharacters()
{
    QString chars;
    for (char16_t c = 32; c < 127; ++c)
        chars += QChar(c);
    chars += QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    for (char16_t c = 0xA0; c <= 0xFF; ++c)
        chars += QChar(c);
    return chars;
}

QString randomText(QRandomGenerator &random, const QString &chars, int maxLength)
{
    QString text;
    // The bound is exclusive, so lengths run from 0 to maxLength and empty texts turn up too.
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += chars.at(random.bounded(int(chars.size())));
    return text;
}

bool fitsAt(TextMeasurer &m, int size, const QString &wText, double wLimit, const QString &hText,
            double hLimit)
{
    return m.textWidth(wText, size) < wLimit && m.textHeight(hText, size) < hLimit;
}

// Compares the fast search with the descending scan on random texts and on
// limits spread over the whole size range, half of them exactly equal to a
// measured value, where a strict comparison decides.
void compareSearches(TextMeasurer &m, int cases, quint32 seed)
{
    // A fixed seed gives the same cases on each run, so a reported mismatch can be repeated.
    QRandomGenerator random(seed);
    const QString chars = captionCharacters();
    for (int n = 0; n < cases; ++n) {
        const QString wText = randomText(random, chars, 24);
        const QString hText = randomText(random, chars, 3);
        double wLimit = 0;
        double hLimit = 0;
        if (random.bounded(2)) {
            // The limit is the text's own measure at some size from 1 to LargestFontSize. That
            // size then misses by equality, and a search using <= could end one size too high.
            wLimit = m.textWidth(wText, 1 + random.bounded(LargestFontSize));
            hLimit = m.textHeight(hText, 1 + random.bounded(LargestFontSize));
        } else {
            // Limits reach a tenth beyond the measure at the largest size, so some cases run into
            // the cap. The added 1 keeps the bound above zero for an empty text without width.
            wLimit = random.bounded(1.1 * m.textWidth(wText, LargestFontSize) + 1);
            hLimit = random.bounded(1.1 * m.textHeight(hText, LargestFontSize) + 1);
        }
        const int scan = fitFontSizeScan(m, wText, wLimit, hText, hLimit);
        const int fast = oxel::fitFontSize(m, wText, wLimit, hText, hLimit);
        if (fast != scan) {
            QFAIL(qPrintable(QStringLiteral("\"%1\" < %2, \"%3\" < %4: scan %5, fast %6")
                                 .arg(wText)
                                 .arg(wLimit)
                                 .arg(hText)
                                 .arg(hLimit)
                                 .arg(scan)
                                 .arg(fast)));
        }
    }
}

} // namespace

class TestFitting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapToPixel_data();
    void snapToPixel();
    void fitFontSize_data();
    void fitFontSize();
    void fastSearchMatchesScanWithTestMeasurer();
    void realFontGrowsWithSize();
    void fastSearchMatchesScanWithRealFont();
    void realFontFitsStrictly_data();
    void realFontFitsStrictly();

private:
    QtTextMeasurer m_real;
};

void TestFitting::snapToPixel_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("snapped");
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("below one pixel") << 14.999 << 0;
    QTest::newRow("exact multiple") << 15360.0 << 15360;
    // First down to 3716 whole twips, then to 247 pixels of 15 twips each: 247 * 15 = 3705.
    QTest::newRow("fraction rounded down first") << 3716.129 << 3705;
    QTest::newRow("just below a multiple") << 29.9999 << 15;
    QTest::newRow("half") << 157.5 << 150;
    QTest::newRow("negative") << -20.0 << 0;
}

void TestFitting::snapToPixel()
{
    QFETCH(double, x);
    QFETCH(int, snapped);
    // The qualifier is needed: inside the class the plain name finds this test slot, which hides
    // the function under test.
    QCOMPARE(oxel::snapToPixel(x), snapped);
}

void TestFitting::fitFontSize_data()
{
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<double>("widthLimit");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<double>("heightLimit");
    QTest::addColumn<int>("size");

    // 12 twips per character and point wide, 24 per point high.
    QTest::newRow("exactly as wide does not fit") << "8" << 1200.0 << "8" << 10000.0 << 99;
    QTest::newRow("a twip wider fits") << "8" << 1201.0 << "8" << 10000.0 << 100;
    QTest::newRow("exactly as high does not fit") << "8" << 10000.0 << "8" << 2400.0 << 99;
    // Seven characters take 84 twips per point, so size 50 needs exactly 4200 and is refused.
    QTest::newRow("width decides") << "Lauf 12" << 4200.0 << "S" << 10000.0 << 49;
    QTest::newRow("height decides") << "Lauf" << 100000.0 << "S" << 960.0 << 39;
    // An empty text has no width to limit the size. In height 31 * 24 = 744 stays under 765, while
    // 32 * 24 = 768 does not.
    QTest::newRow("empty text: height decides") << "" << 15.0 << "S" << 765.0 << 31;
    QTest::newRow("capped at 300") << "8" << 1e9 << "8" << 1e9 << 300;
    QTest::newRow("300 exactly fits") << "8" << 3601.0 << "8" << 7201.0 << 300;
    QTest::newRow("fits at 1 only") << "8" << 13.0 << "8" << 25.0 << 1;
    // A hundred characters need 1200 twips even at size 1. The answer is still 1, so a result of 1
    // does not prove that the text fits.
    QTest::newRow("fits nowhere: 1") << QString(100, u'x') << 1000.0 << "S" << 765.0 << 1;
    QTest::newRow("no height at all: 1") << "8" << 1000.0 << "S" << 0.0 << 1;
}

void TestFitting::fitFontSize()
{
    QFETCH(QString, widthText);
    QFETCH(double, widthLimit);
    QFETCH(QString, heightText);
    QFETCH(double, heightLimit);
    QFETCH(int, size);

    TestMeasurer m;
    // The scan is held to the table too, which is what lets the random comparisons use it as their
    // reference.
    QCOMPARE(fitFontSizeScan(m, widthText, widthLimit, heightText, heightLimit), size);
    QCOMPARE(oxel::fitFontSize(m, widthText, widthLimit, heightText, heightLimit), size);
}

void TestFitting::fastSearchMatchesScanWithTestMeasurer()
{
    TestMeasurer m;
    compareSearches(m, 5000, 4711);
}

// The fast search relies on this: in the font the display really uses, no
// character, no text and no line gets smaller as the size grows.
void TestFitting::realFontGrowsWithSize()
{
    QRandomGenerator random(1234);
    const QString chars = captionCharacters();
    QStringList texts;
    for (const QChar c : chars)
        texts << QString(c);
    texts << QStringLiteral("Live-Zeitmessung") << QStringLiteral("Zwischenzeit 1. Lauf");
    for (int n = 0; n < 300; ++n)
        texts << randomText(random, chars, 30);

    double lastHeight = 0;
    for (int size = 1; size <= LargestFontSize; ++size) {
        const double height = m_real.textHeight(QStringLiteral("S"), size);
        // Equal measures are allowed: neighbouring sizes may come out the same, only a drop would
        // mislead the search.
        QVERIFY2(height >= lastHeight, qPrintable(QString::number(size)));
        // Letters with and without a descender must measure alike, so the height is that of the
        // line and not of the ink.
        QCOMPARE(m_real.textHeight(QStringLiteral("y"), size), height);
        lastHeight = height;
    }
    for (const QString &text : std::as_const(texts)) {
        double lastWidth = 0;
        for (int size = 1; size <= LargestFontSize; ++size) {
            const double width = m_real.textWidth(text, size);
            QVERIFY2(width >= lastWidth, qPrintable(QStringLiteral("\"%1\" at %2").arg(text).arg(size)));
            lastWidth = width;
        }
    }
}

void TestFitting::fastSearchMatchesScanWithRealFont()
{
    compareSearches(m_real, 800, 815);
}

void TestFitting::realFontFitsStrictly_data()
{
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<double>("widthLimit");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<double>("heightLimit");

    // Limits of the 1024 x 768 screen: digit cells, captions, footer.
    QTest::newRow("digit, layout 0") << "8" << 2145.0 << "8" << 3705.0;
    QTest::newRow("digit, layout 4") << "8" << 1035.0 << "8" << 2250.0;
    QTest::newRow("caption, layout 3") << "1. Lauf" << 7335.0 << "S" << 765.0;
    QTest::newRow("long title, layout 3") << "Schweizer Meisterschaft 2026 Finale" << 7335.0 << "S" << 765.0;
    QTest::newRow("footer") << "Live-Zeitmessung" << 7680.0 << "y" << 768.0;
    QTest::newRow("empty caption") << "" << 7335.0 << "S" << 765.0;
}

void TestFitting::realFontFitsStrictly()
{
    QFETCH(QString, widthText);
    QFETCH(double, widthLimit);
    QFETCH(QString, heightText);
    QFETCH(double, heightLimit);

    const int size = oxel::fitFontSize(m_real, widthText, widthLimit, heightText, heightLimit);
    // Both ends are ruled out because they prove nothing: 1 is also the answer when no size fits,
    // and at the largest size the cap may have decided instead of the limits.
    QVERIFY(size > 1 && size < LargestFontSize);
    QVERIFY(fitsAt(m_real, size, widthText, widthLimit, heightText, heightLimit));
    QVERIFY(!fitsAt(m_real, size + 1, widthText, widthLimit, heightText, heightLimit));
    // A limit exactly at the chosen size's measure rejects that size.
    const double width = m_real.textWidth(widthText, size);
    // A text of no width is left out, since no size could measure less than a limit of zero. For
    // the others, larger sizes are no narrower, so the search must end below the size it chose
    // before.
    if (width > 0)
        QVERIFY(oxel::fitFontSize(m_real, widthText, width, heightText, heightLimit) < size);
}

// The macro creates the application object before the test object, so the measurer held as a
// member can already use fonts.
QTEST_MAIN(TestFitting)
#include "tst_fitting.moc"
