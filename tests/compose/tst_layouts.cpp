/*
 * Checks where each of the six layouts puts panels and captions and which font sizes it gives
 * them. Each table row lists the expected panels and captions of one layout; the test composes
 * that layout on a fresh fixture with known texts and compares the board element by element.
 * Whatever a row does not list must be hidden. A second test composes two layouts in turn on a
 * larger screen and checks a few of their measures.
 */
#include "composefixture.h"

#include <QTest>

using namespace oxel;

namespace {

// Position and size in twips, 15 to a pixel; the expected values are all whole pixels.
struct Box
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What one panel and its cells should look like. The number k picks the panel on the board, so
// rows may stand in any order, as in layout 5, where panel 1 comes first.
struct PanelRow
{
    int k = 0;
    Box box;
    int digitWidth = 0;
    // In each row this is a third of the digit width, taken down to a whole pixel: 2145 / 3 = 715
    // gives 705.
    int separatorWidth = 0;
    int digitSize = 0;
};

// What one caption should look like; k is the label's number on the board, and the text also shows
// which entry of the fixture reached it.
struct CaptionRow
{
    int k = 0;
    Box box;
    Alignment alignment = Alignment::Left;
    QString text;
    int size = 0;
};

using PanelRows = QList<PanelRow>;
using CaptionRows = QList<CaptionRow>;

// Texts chosen so that each caption search shows which limit it used: short
// ones are decided by the band, long ones by the width they are fitted to.
CaptionTexts captionFixture()
{
    CaptionTexts t;
    t[0] = QStringLiteral("Zeit");
    t[1] = QStringLiteral("Lauf 1");
    t[2] = QString(60, u'x');
    t[3] = QStringLiteral("A");
    t[4] = QStringLiteral("Bahn");
    t[5] = QString(50, u'x');
    t[6] = QString(20, u'T');
    t[7] = QStringLiteral("Bahn 1");
    t[8] = QString(40, u'x');
    t[9] = QStringLiteral("1");
    t[10] = QString(25, u'x');
    t[11] = QString();
    t[12] = QString(61, u'x');
    t[13] = QString(45, u'T');
    return t;
}

// A failed comparison returns from this helper only; the calling test carries on but is still
// marked as failed.
void checkBox(const Element &e, const Box &box)
{
    QCOMPARE(e.left, box.left);
    QCOMPARE(e.top, box.top);
    QCOMPARE(e.width, box.width);
    QCOMPARE(e.height, box.height);
}

} // namespace

// The declarations let test columns hold these lists. They specialise a Qt template and so must
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(PanelRows)
Q_DECLARE_METATYPE(CaptionRows)

class TestLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAt1024x768_data();
    void layoutAt1024x768();
    void layoutsAt1920x1080();
};

void TestLayouts::layoutAt1024x768_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<PanelRows>("panels");
    QTest::addColumn<CaptionRows>("captions");

    const CaptionTexts t = captionFixture();
    const auto L = Alignment::Left;
    const auto C = Alignment::Centre;

    // Font sizes with the test measurer (12 twips per character and point
    // wide, 24 per point high): digits 154 (h 3705), 97 (h 2340), 86 (cw
    // 1035); captions 39 (band 960), 36 (band 885), 31 (band 765) unless the
    // text is too wide for the panel width.
    QTest::newRow("0") << 0 << PanelRows{{0, {150, 3900, 15045, 3705}, 2145, 705, 154}}
                       << CaptionRows{{0, {150, 2940, 15045, 960}, L, t[0], 39}};
    // The second caption would need 60 * 12 * 39 = 28080 twips, far more than its 15045, yet keeps
    // size 39 because only the first text is searched for.
    QTest::newRow("1: one caption size, fitted on the first")
        << 1
        << PanelRows{{0, {150, 1635, 15045, 3705}, 2145, 705, 154},
                     {1, {150, 6540, 15045, 3705}, 2145, 705, 154}}
        << CaptionRows{{0, {150, 675, 15045, 960}, L, t[1], 39}, {1, {150, 5580, 15045, 960}, L, t[2], 39}};
    QTest::newRow("2: one caption size, fitted on the first")
        << 2
        << PanelRows{{0, {1770, 1140, 11805, 2340}, 1680, 555, 97},
                     {1, {1770, 4560, 11805, 2340}, 1680, 555, 97},
                     {2, {1770, 7980, 11805, 2340}, 1680, 555, 97}}
        << CaptionRows{{0, {1770, 255, 11805, 885}, L, t[3], 36},
                       {1, {1770, 3675, 11805, 885}, L, t[4], 36},
                       {2, {1770, 7095, 11805, 885}, L, t[5], 36}};
    // The title takes 20 * 12 = 240 twips per point. One panel's 7335 allows size 30, as 31 needs
    // 7440; its own box of 14850 would have let the band decide and given 31.
    QTest::newRow("3: title fitted to one panel's width")
        << 3
        << PanelRows{{0, {255, 5475, 7335, 2250}, 1035, 345, 86},
                     {1, {7650, 5475, 7335, 2250}, 1035, 345, 86}}
        << CaptionRows{{0, {255, 570, 14850, 765}, C, t[6], 30},
                       {1, {255, 4710, 7335, 765}, L, t[7], 31},
                       {2, {7650, 4710, 7335, 765}, L, t[8], 15}};
    // Each text gets its own size: 25 characters take 300 twips per point and stop at 24, 61 take
    // 732 and stop at 10 (7320 under 7335). The empty one is decided by the band alone.
    QTest::newRow("4: a search per caption") << 4
                                             << PanelRows{{0, {255, 3105, 7335, 2250}, 1035, 345, 86},
                                                          {1, {7650, 3105, 7335, 2250}, 1035, 345, 86},
                                                          {2, {255, 6765, 7335, 2250}, 1035, 345, 86},
                                                          {3, {7650, 6765, 7335, 2250}, 1035, 345, 86}}
                                             << CaptionRows{{0, {255, 2340, 7335, 765}, L, t[9], 31},
                                                            {1, {7650, 2340, 7335, 765}, L, t[10], 24},
                                                            {2, {255, 6000, 7335, 765}, L, t[11], 31},
                                                            {3, {7650, 6000, 7335, 765}, L, t[12], 10}};
    // The title takes 540 twips per point, so the large panel's 15045 allows 27 (14580); a small
    // panel's 7335 would allow only 13.
    QTest::newRow("5: two digit sizes, title fitted to the large panel")
        << 5
        << PanelRows{{1, {150, 2595, 15045, 3705}, 2145, 705, 154},
                     {0, {255, 7680, 7335, 2250}, 1035, 345, 86},
                     {2, {7650, 7680, 7335, 2250}, 1035, 345, 86}}
        << CaptionRows{{0, {150, 570, 15045, 765}, C, t[13], 27}};
}

void TestLayouts::layoutAt1024x768()
{
    QFETCH(int, layout);
    QFETCH(PanelRows, panels);
    QFETCH(CaptionRows, captions);

    ComposeFixture f;
    // The texts must be in place before composing, since the caption sizes are searched from them.
    f.texts = captionFixture();
    f.compose(layout);

    std::array<bool, Board::Lines> panelShown{};
    for (const PanelRow &row : panels) {
        panelShown[size_t(row.k)] = true;
        const Element &panel = f.board[panelId(row.k)];
        QVERIFY(panel.visible);
        checkBox(panel, row.box);
        // Panel k owns the cells from CellsPerLine * k up to the next panel's first, and the
        // separators share those numbers.
        for (int i = Board::CellsPerLine * row.k; i < Board::CellsPerLine * (row.k + 1); ++i) {
            const Element &digit = f.board[cellId(i)];
            const Element &sep = f.board[separatorId(i)];
            QCOMPARE(digit.width, row.digitWidth);
            QCOMPARE(sep.width, row.separatorWidth);
            QCOMPARE(digit.height, row.box.height);
            QCOMPARE(sep.height, row.box.height);
            QCOMPARE(digit.fontSize, double(row.digitSize));
            QCOMPARE(sep.fontSize, double(row.digitSize));
            QCOMPARE(digit.top, Board::CellTop);
        }
    }
    // Listed panels were seen visible above; this pass also catches one that shows although its
    // layout has no row for it.
    for (int k = 0; k < Board::Lines; ++k)
        QCOMPARE(f.board[panelId(k)].visible, panelShown[size_t(k)]);

    std::array<bool, Board::Captions> captionShown{};
    for (const CaptionRow &row : captions) {
        captionShown[size_t(row.k)] = true;
        const Element &label = f.board[captionId(row.k)];
        QVERIFY(label.visible);
        checkBox(label, row.box);
        QCOMPARE(label.alignment, row.alignment);
        QCOMPARE(label.caption, row.text);
        QCOMPARE(label.fontSize, double(row.size));
    }
    for (int k = 0; k < Board::Captions; ++k)
        QCOMPARE(f.board[captionId(k)].visible, captionShown[size_t(k)]);
}

void TestLayouts::layoutsAt1920x1080()
{
    ComposeFixture f(1920, 1080);
    f.compose(0);
    // The screen is 1920 * 15 = 28800 twips wide, so a panel of 28230 leaves 285 on either side.
    checkBox(f.board[panelId(0)], {285, 5490, 28230, 5220});
    QCOMPARE(f.board[cellId(0)].width, 4020);
    QCOMPARE(f.board[separatorId(0)].width, 1335);

    // Composed on the same board, so the new layout must replace the measures left by layout 0.
    f.compose(3);
    QCOMPARE(f.board[panelId(0)].left, 495);
    QCOMPARE(f.board[panelId(1)].left, 14850);
    QCOMPARE(f.board[panelId(0)].width, 13770);
    QCOMPARE(f.board[panelId(1)].width, 13770);
}

QTEST_GUILESS_MAIN(TestLayouts)
#include "tst_layouts.moc"
