/*
 * Checks the board's element table on its own, with no window: its starting values, the writes it
 * refuses and how it tells viewers about changes. Each test builds a fresh Board, writes through
 * the setters and reads back through the index operator, so no test depends on another. The viewer
 * tests follow one cycle: a first change calls the viewer, later ones only add to its record, and
 * takeChanges hands the record over and arms the next call.
 */
#include "board/board.h"
#include "support/asserts.h"

#include <QDateTime>
#include <QTest>

using namespace oxel;
using oxel::testing::AssertsOn;

class TestBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialValues()
    {
        const Board board;
        QCOMPARE(board[windowId()].backColor, (Rgb{128, 0, 0}));
        QVERIFY(!board[windowId()].visible);
        QCOMPARE(board[panelId(2)].backColor, (Rgb{255, 128, 0}));
        QCOMPARE(board[cellId(23)].top, 60);
        QCOMPARE(board[cellId(0)].fontSize, 42.75);
        QCOMPARE(board[separatorId(0)].fontSize, 41.25);
        QCOMPARE(board[captionId(1)].alignment, Alignment::Left);
        QCOMPARE(board[footerId()].caption, Board::FooterText);
        // Six cells make a line, so separators 5, 11, 17 and 23 start hidden and the other twenty
        // visible.
        for (int i = 0; i < Board::Cells; ++i)
            QCOMPARE(board[separatorId(i)].visible, i % 6 != 5);
    }

    // Separator 11 stands for the offset 5 case, as 11 % 6 is 5: writes to its visibility and
    // position are dropped, while width and caption are stored.
    void separatorAtOffsetFiveStaysHiddenAndInPlace()
    {
        Board board;
        const int left = board[separatorId(11)].left;
        const int top = board[separatorId(11)].top;
        board.setVisible(separatorId(11), true);
        board.setLeft(separatorId(11), left + 300);
        board.setTop(separatorId(11), top + 300);
        QVERIFY(!board[separatorId(11)].visible);
        QCOMPARE(board[separatorId(11)].left, left);
        QCOMPARE(board[separatorId(11)].top, top);
        // Its size follows the line like every other separator's.
        board.setWidth(separatorId(11), 90);
        QCOMPARE(board[separatorId(11)].width, 90);
        board.setCaption(separatorId(11), QStringLiteral(":"));
        QCOMPARE(board[separatorId(11)].caption, QStringLiteral(":"));
    }

    void clearBoardEmptiesCellsAndCaptionsOnly()
    {
        Board board;
        // Every text is filled first, since on a fresh board empty captions would prove nothing
        // about clearTexts.
        for (int i = 0; i < Board::Cells; ++i) {
            board.setCaption(cellId(i), QStringLiteral("8"));
            board.setCaption(separatorId(i), QStringLiteral("."));
        }
        for (int k = 0; k < Board::Captions; ++k)
            board.setCaption(captionId(k), QStringLiteral("x"));
        board.clearTexts();
        for (int i = 0; i < Board::Cells; ++i) {
            QVERIFY(board[cellId(i)].caption.isEmpty());
            QVERIFY(board[separatorId(i)].caption.isEmpty());
        }
        for (int k = 0; k < Board::Captions; ++k)
            QVERIFY(board[captionId(k)].caption.isEmpty());
        QCOMPARE(board[footerId()].caption, Board::FooterText);
    }

    void changesAreCoalescedAndOnlyRealChangesCount()
    {
        Board board;
        int notified = 0;
        const Board::ViewerId viewer = board.addViewer([&] { ++notified; });
        board.setForeColor(cellId(0), board[cellId(0)].foreColor); // same value
        QCOMPARE(notified, 0);
        QVERIFY(!board.hasChanges(viewer));
        board.setCaption(cellId(3), QStringLiteral("1"));
        board.setLeft(panelId(1), 15);
        // A second write to cell 3 lands in the slot already marked, so three writes give one call
        // and two changed slots.
        board.setCaption(cellId(3), QStringLiteral("2"));
        QCOMPARE(notified, 1);
        const Board::ChangeSet changed = board.takeChanges(viewer);
        QCOMPARE(changed.count(), size_t(2));
        QVERIFY(changed.test(size_t(Board::slot(cellId(3)))));
        QVERIFY(changed.test(size_t(Board::slot(panelId(1)))));
        // Taking the changes armed the viewer again, so this write brings the second call.
        board.setCaption(cellId(3), QStringLiteral("3"));
        QCOMPARE(notified, 2);
    }

    // Each viewer keeps its own record: one taking its changes leaves the
    // other's untouched, and a removed viewer is never called again.
    void viewersAreIndependent()
    {
        Board board;
        int firstCalls = 0;
        int secondCalls = 0;
        const Board::ViewerId first = board.addViewer([&] { ++firstCalls; });
        const Board::ViewerId second = board.addViewer([&] { ++secondCalls; });
        board.setCaption(cellId(0), QStringLiteral("1"));
        QCOMPARE(board.takeChanges(first).count(), size_t(1));
        // Only the first viewer has taken its changes, so only it is called again; the second
        // still has cell 0 pending and just gains cell 1.
        board.setCaption(cellId(1), QStringLiteral("2"));
        QCOMPARE(firstCalls, 2);
        QCOMPARE(secondCalls, 1);
        const Board::ChangeSet both = board.takeChanges(second);
        QVERIFY(both.test(size_t(Board::slot(cellId(0)))));
        QVERIFY(both.test(size_t(Board::slot(cellId(1)))));

        board.removeViewer(first);
        // The second viewer's count going from 1 to 2 proves that this write did notify, so the
        // first one's unchanged count is due to its removal.
        board.setCaption(cellId(2), QStringLiteral("3"));
        QCOMPARE(firstCalls, 2);
        QCOMPARE(secondCalls, 2);
    }

    // A frame that changes nothing still tells the viewers the device is
    // alive, once per burst like any change.
    void completedFramesNotifyAndAreCounted()
    {
        Board board;
        int calls = 0;
        const Board::ViewerId viewer = board.addViewer([&] { ++calls; });
        QCOMPARE(board.frameCount(), quint64(0));
        QCOMPARE(board.lastFrameWallMs(), qint64(0));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        board.frameCompleted();
        board.frameCompleted();
        QCOMPARE(calls, 1);
        QCOMPARE(board.frameCount(), quint64(2));
        // Both times are in whole milliseconds and may be equal, hence not a strict comparison.
        QVERIFY(board.lastFrameWallMs() >= before);
        // The set is empty because frames mark no element, yet taking it is still what lets the
        // next frame call the viewer.
        QVERIFY(board.takeChanges(viewer).none());
        board.frameCompleted();
        QCOMPARE(calls, 2);
    }

    // Starting from the slot covers the whole range and shows that no two slots share an id.
    void slotsRoundTrip()
    {
        for (int s = 0; s < Board::ElementCount; ++s)
            QCOMPARE(Board::slot(Board::idAt(s)), s);
    }

    // Elements that do not exist are bugs of the calling code: a release
    // build reads them as empty and ignores writes, touching nothing else.
    void elementsThatDoNotExistAreIgnored()
    {
        if (AssertsOn)
            QSKIP("asserted in debug builds");
        Board board;
        int calls = 0;
        const Board::ViewerId viewer = board.addViewer([&] { ++calls; });
        // The indexes lie just outside their ranges, where an unchecked offset could reach another
        // element's slot.
        for (const ElementId id : {cellId(24), separatorId(-1), panelId(4), captionId(4)}) {
            QCOMPARE(Board::slot(id), -1);
            board.setCaption(id, QStringLiteral("x"));
            board.setLeft(id, 5);
            // Reading back an empty caption after writing "x" shows that the write was not kept
            // anywhere a later read would find it.
            QCOMPARE(board[id].caption, QString());
        }
        QCOMPARE(calls, 0);
        QVERIFY(!board.hasChanges(viewer));
        // Their neighbours in the dense slots are untouched.
        QCOMPARE(board[separatorId(0)].caption, QString());
        QCOMPARE(board[cellId(0)].caption, QString());
        QCOMPARE(board[footerId()].caption, Board::FooterText);
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
