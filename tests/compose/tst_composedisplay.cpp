/*
 * Tests how a layout is composed onto the board: footer geometry, packing of digit and separator
 * cells, and the button path that composes and shows the window. Most tests build a
 * ComposeFixture, run compose or fullscreenClicked, and read the elements back from its board.
 * Where the result is too large to write out, a second fixture reaches the same state by a simpler
 * route and visibleState compares the two. The decoder shares the board and also moves cells, so
 * the order of frames and compositions is itself under test.
 */
#include "compose/composedisplay.h"
#include "composefixture.h"

#include <QTest>

using namespace oxel;

namespace {

void feed(FrameDecoder &decoder, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        decoder.handleByte(quint8(b));
}

// Everything a viewer of the shown window could tell apart: which panels and
// captions are shown and, for those, their geometry, texts and fonts, and
// the geometry of their cells.
QStringList visibleState(const Board &board)
{
    QStringList out;
    auto describe = [&](const QString &name, const Element &e) {
        // The caption is filled in last, so a percent sign and digit inside it cannot be taken for
        // a placeholder by a later arg.
        out << QStringLiteral("%1 %2,%3 %4x%5 %6 %7 \"%8\"")
                   .arg(name)
                   .arg(e.left)
                   .arg(e.top)
                   .arg(e.width)
                   .arg(e.height)
                   .arg(e.fontSize)
                   .arg(int(e.alignment))
                   .arg(e.caption);
    };
    for (int k = 0; k < Board::Lines; ++k) {
        if (!board[panelId(k)].visible)
            continue;
        // A line's cells are described whenever its panel is visible; separators have a visibility
        // of their own and are checked one by one.
        describe(QStringLiteral("PicD%1").arg(k), board[panelId(k)]);
        for (int i = Board::CellsPerLine * k; i < Board::CellsPerLine * (k + 1); ++i) {
            describe(QStringLiteral("LabA%1").arg(i), board[cellId(i)]);
            if (board[separatorId(i)].visible)
                describe(QStringLiteral("LabB%1").arg(i), board[separatorId(i)]);
        }
    }
    for (int k = 0; k < Board::Captions; ++k) {
        if (board[captionId(k)].visible)
            describe(QStringLiteral("LabC%1").arg(k), board[captionId(k)]);
    }
    describe(QStringLiteral("Label3"), board[footerId()]);
    return out;
}

CaptionTexts numberedTexts()
{
    CaptionTexts texts;
    // Each slot gets a different text, so a caption filled from the wrong slot shows up in a
    // comparison.
    for (int slot = 0; slot < CaptionSlots; ++slot)
        texts[size_t(slot)] = QStringLiteral("Caption %1").arg(slot);
    return texts;
}

} // namespace

class TestComposeDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void footer_data();
    void footer();
    void packCellsWorkedExample();
    void hiddenLinesArePackedWithTheirLastWidths();
    void compositionDependsOnlyOnTheLastLayout_data();
    void compositionDependsOnlyOnTheLastLayout();
    void separatorsGetRoomRightAfterComposing_data();
    void separatorsGetRoomRightAfterComposing();
    void fullscreenWithoutPortOnlyRefuses();
    void fullscreenComposesAndShows();
    void everyShowingPressReachesTheWindow();
};

void TestComposeDisplay::footer_data()
{
    QTest::addColumn<int>("widthPixels");
    QTest::addColumn<int>("heightPixels");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");

    // Test measurer: 12 twips per character and point wide, 24 per point high.
    const QString sixteen(16, u'x');
    // 1024 x 768 pixels are 15360 x 11520 twips. The footer is half as wide (7680), starts at a
    // quarter (3840), is 11520 / 15 = 768 high and ends 100 above the bottom: 11520 - 768 - 100 =
    // 10652. Size 31 needs 744 in height; 32 would need exactly 768, which does not count as
    // fitting.
    QTest::newRow("1024x768, height decides") << 1024 << 768 << sixteen << 3840 << 10652 << 7680 << 768 << 31;
    // 40 characters at size 15 are 7200 wide; size 16 gives 7680, equal to the footer's width and
    // so refused.
    QTest::newRow("1024x768, width decides, strictly")
        << 1024 << 768 << QString(40, u'x') << 3840 << 10652 << 7680 << 768 << 15;
    QTest::newRow("1920x1080") << 1920 << 1080 << sixteen << 7200 << 15020 << 14400 << 1080 << 44;
    // Half of 20475 is cut to 10237, and (20475 - 10237) / 2 = 5119. A quarter of 20475 cut
    // directly would give 5118.
    QTest::newRow("odd width: centred on the width read back")
        << 1365 << 768 << sixteen << 5119 << 10652 << 10237 << 768 << 31;
    // Even size 1 needs a height of 24 where 1 is available, so 1 is the lower bound. The top
    // turns negative: 15 - 1 - 100 = -86.
    QTest::newRow("fits at no size: 1") << 2 << 1 << sixteen << 7 << -86 << 15 << 1 << 1;
}

void TestComposeDisplay::footer()
{
    QFETCH(int, widthPixels);
    QFETCH(int, heightPixels);
    QFETCH(QString, text);

    ComposeFixture f(widthPixels, heightPixels);
    // Set before composing, because the font size is worked out from this text.
    f.board.setCaption(footerId(), text);
    f.compose(0);

    const Element &footer = f.board[footerId()];
    QTEST(footer.left, "left");
    QTEST(footer.top, "top");
    QTEST(footer.width, "width");
    QTEST(footer.height, "height");
    // QTEST fetches the column by the type of the value, so the size has to be an int like its
    // column.
    QTEST(int(footer.fontSize), "size");
    QCOMPARE(footer.caption, text);
}

void TestComposeDisplay::packCellsWorkedExample()
{
    Board board;
    for (int k = 0; k < Board::Lines; ++k)
        board.setWidth(panelId(k), 2100);
    for (int i = 0; i < Board::Cells; ++i) {
        board.setWidth(cellId(i), 300);
        board.setWidth(separatorId(i), 90);
        // 7 is a left edge that packing does not produce here, so a cell that was skipped would be
        // noticed.
        board.setLeft(cellId(i), 7);
        board.setLeft(separatorId(i), 7);
    }
    // One line shown and one hidden, with the same result expected: packing does not depend on
    // visibility.
    board.setVisible(panelId(1), true);
    board.setVisible(panelId(2), false);

    packCells(board);

    for (int k = 0; k < Board::Lines; ++k) {
        QList<int> digits;
        QList<int> separators;
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            digits << board[cellId(6 * k + j)].left;
            separators << board[separatorId(6 * k + j)].left;
        }
        // Digits are packed against the right edge: 2100 - 6 * 300 = 300 for the first. A
        // separator ends where the next digit begins: 600 - 90 = 510. The sixth has no next digit
        // and goes from 7 to 0.
        QCOMPARE(digits, QList<int>({300, 600, 900, 1200, 1500, 1800}));
        // The separator after the last character is never placed.
        QCOMPARE(separators, QList<int>({510, 810, 1110, 1410, 1710, 0}));
    }
}

void TestComposeDisplay::hiddenLinesArePackedWithTheirLastWidths()
{
    ComposeFixture f;
    f.compose(4);
    // Somewhere else since: as if the decoder had moved every cell.
    for (int i = 0; i < Board::Cells; ++i) {
        f.board.setLeft(cellId(i), 0);
        f.board.setLeft(separatorId(i), 0);
    }
    f.compose(0);

    // Line 1 is layout 0's: 15045 wide, cells 2145 and 705.
    QCOMPARE(f.board[cellId(5)].left, 15045 - 2145);
    QCOMPARE(f.board[cellId(0)].left, 15045 - 6 * 2145);
    // Lines 2 to 4 are hidden and keep layout 4's panels and cells: 7335
    // wide, cells 1035 and 345.
    for (int k = 1; k < Board::Lines; ++k) {
        QVERIFY(!f.board[panelId(k)].visible);
        QCOMPARE(f.board[cellId(6 * k)].width, 1035);
        for (int j = 0; j < Board::CellsPerLine; ++j)
            QCOMPARE(f.board[cellId(6 * k + j)].left, 7335 - 1035 * (6 - j));
        // For j = 0 the next digit stands at 7335 - 5 * 1035 = 2160, so the separator starts at
        // 2160 - 345 = 1815. The loop stops before the sixth separator.
        for (int j = 0; j < Board::CellsPerLine - 1; ++j)
            QCOMPARE(f.board[separatorId(6 * k + j)].left, 7335 - 1035 * (5 - j) - 345);
    }
}

void TestComposeDisplay::compositionDependsOnlyOnTheLastLayout_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // All 36 ordered pairs, including a layout composed twice in a row.
    for (int before = 0; before < 6; ++before) {
        for (int after = 0; after < 6; ++after)
            QTest::addRow("%d then %d", before, after) << before << after;
    }
}

// A second composition leaves nothing of the first one visible, and shows
// what a first composition in its layout shows: after a centred title
// (layouts 3, 5), captionId(0) is left-aligned again in layouts 0, 1, 2 and 4.
void TestComposeDisplay::compositionDependsOnlyOnTheLastLayout()
{
    QFETCH(int, before);
    QFETCH(int, after);

    ComposeFixture twice;
    twice.texts = numberedTexts();
    twice.compose(before);
    twice.compose(after);

    ComposeFixture once;
    once.texts = numberedTexts();
    once.compose(after);

    QCOMPARE(visibleState(twice.board), visibleState(once.board));
    const bool centredTitle = after == 3 || after == 5;
    QCOMPARE(twice.board[captionId(0)].alignment, centredTitle ? Alignment::Centre : Alignment::Left);
}

void TestComposeDisplay::separatorsGetRoomRightAfterComposing_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QList<int>>("frame");
    // " 1:02.50" on line 1; on four lines, points and colons on every line.
    QTest::newRow("layout 0, a held time") << 0 << QList<int>{2, ' ', 159, '1', '0', 239, '2', '5', '0', 3};
    QList<int> four{2};
    for (int line = 0; line < 4; ++line)
        four << '1' << 239 << '2' << '3' << 159 << '4' << '5' << '6';
    four << 3;
    // 34 bytes: a start, four groups of six digits and two separator bytes, and an end.
    QTest::newRow("layout 4, four lines") << 4 << four;
    QTest::newRow("layout 2, point on the last cell only")
        << 2 << QList<int>{2, '1', '2', '3', '4', '5', 239, '6', 3};
}

// A device that holds its result sends no further frame: composing must not
// leave a separator over a digit until one comes.
void TestComposeDisplay::separatorsGetRoomRightAfterComposing()
{
    QFETCH(int, layout);
    QFETCH(QList<int>, frame);
    const auto send = [&](FrameDecoder &decoder) {
        for (const int b : frame)
            decoder.handleByte(quint8(b));
    };
    // Where the cells stand once a frame has ended after composing.
    ComposeFixture expected;
    expected.compose(layout);
    send(expected.decoder);

    ComposeFixture f;
    send(f.decoder);
    f.compose(layout);
    QCOMPARE(visibleState(f.board), visibleState(expected.board));
    // Lines count from 1 here, while panelId counts from 0.
    for (int line = 1; line <= Board::Lines; ++line)
        QCOMPARE(f.decoder.separatorPattern(line), expected.decoder.separatorPattern(line));

    // The next end of frame finds nothing left to move.
    const Board::ViewerId viewer = f.board.addViewer({});
    send(f.decoder);
    const Board::ChangeSet moved = f.board.takeChanges(viewer);
    for (int i = 0; i < Board::Cells; ++i) {
        QVERIFY2(!moved.test(size_t(Board::slot(cellId(i)))), qPrintable(QStringLiteral("LabA(%1)").arg(i)));
        QVERIFY2(!moved.test(size_t(Board::slot(separatorId(i)))),
                 qPrintable(QStringLiteral("LabB(%1)").arg(i)));
    }
}

void TestComposeDisplay::fullscreenWithoutPortOnlyRefuses()
{
    ComposeFixture f;
    // Leaves a separator pattern in the decoder, which the refused press must not clear. It is fed
    // before the viewer is added, so its changes do not count against the press.
    feed(f.decoder, {2, '1', 239, '2', 3});
    const Board::ViewerId viewer = f.board.addViewer({});

    // A first argument of 0 stands for no port chosen; the press ends with the message, before the
    // board is touched.
    f.composer.fullscreenClicked(0, 4, f.texts);

    QCOMPARE(f.messages.texts, QStringList{QStringLiteral("Sie haben keinen Com-Anschluß gewählt!")});
    QCOMPARE(f.messages.icons, QList<MessageBox::Icon>{MessageBox::Icon::None});
    QVERIFY(f.board.takeChanges(viewer).none());
    QVERIFY(!f.board[windowId()].visible);
    QVERIFY(!f.decoder.separatorPattern(1).isEmpty());
}

void TestComposeDisplay::fullscreenComposesAndShows()
{
    ComposeFixture f;
    f.texts = numberedTexts();
    f.composer.fullscreenClicked(3, 4, f.texts);

    QVERIFY(f.messages.texts.isEmpty());
    QVERIFY(f.board[windowId()].visible);
    ComposeFixture expected;
    expected.texts = numberedTexts();
    expected.compose(4);
    QCOMPARE(visibleState(f.board), visibleState(expected.board));
}

void TestComposeDisplay::everyShowingPressReachesTheWindow()
{
    ComposeFixture f;
    int shown = 0;
    f.composer.setShownHandler([&] {
        // The window must already be visible when the handler runs. A failing QVERIFY leaves only
        // the lambda, before the count goes up.
        QVERIFY(f.board[windowId()].visible);
        ++shown;
    });
    f.composer.fullscreenClicked(0, 0, f.texts);
    QCOMPARE(shown, 0);
    f.composer.fullscreenClicked(1, 0, f.texts);
    f.composer.fullscreenClicked(1, 2, f.texts); // shown already: still brought forward
    QCOMPARE(shown, 2);
}

QTEST_GUILESS_MAIN(TestComposeDisplay)
#include "tst_composedisplay.moc"
