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
        QCOMPARE(board[Form1Window()].backColor, (Rgb{128, 0, 0}));
        QVERIFY(!board[Form1Window()].visible);
        QCOMPARE(board[PicD(2)].backColor, (Rgb{255, 128, 0}));
        QCOMPARE(board[LabA(23)].top, 60);
        QCOMPARE(board[LabA(0)].fontSize, 42.75);
        QCOMPARE(board[LabB(0)].fontSize, 41.25);
        QCOMPARE(board[LabC(1)].alignment, Alignment::Left);
        QCOMPARE(board[Label3()].caption, Board::FooterText);
        for (int i = 0; i < Board::Cells; ++i)
            QCOMPARE(board[LabB(i)].visible, i % 6 != 5);
    }

    void separatorAtOffsetFiveStaysHiddenAndInPlace()
    {
        Board board;
        const int left = board[LabB(11)].left;
        const int top = board[LabB(11)].top;
        board.setVisible(LabB(11), true);
        board.setLeft(LabB(11), left + 300);
        board.setTop(LabB(11), top + 300);
        QVERIFY(!board[LabB(11)].visible);
        QCOMPARE(board[LabB(11)].left, left);
        QCOMPARE(board[LabB(11)].top, top);
        // Its size follows the line like every other separator's.
        board.setWidth(LabB(11), 90);
        QCOMPARE(board[LabB(11)].width, 90);
        board.setCaption(LabB(11), QStringLiteral(":"));
        QCOMPARE(board[LabB(11)].caption, QStringLiteral(":"));
    }

    void clearBoardEmptiesCellsAndCaptionsOnly()
    {
        Board board;
        for (int i = 0; i < Board::Cells; ++i) {
            board.setCaption(LabA(i), QStringLiteral("8"));
            board.setCaption(LabB(i), QStringLiteral("."));
        }
        for (int k = 0; k < Board::Captions; ++k)
            board.setCaption(LabC(k), QStringLiteral("x"));
        board.ClearBoard();
        for (int i = 0; i < Board::Cells; ++i) {
            QVERIFY(board[LabA(i)].caption.isEmpty());
            QVERIFY(board[LabB(i)].caption.isEmpty());
        }
        for (int k = 0; k < Board::Captions; ++k)
            QVERIFY(board[LabC(k)].caption.isEmpty());
        QCOMPARE(board[Label3()].caption, Board::FooterText);
    }

    void changesAreCoalescedAndOnlyRealChangesCount()
    {
        Board board;
        int notified = 0;
        const Board::ViewerId viewer = board.addViewer([&] { ++notified; });
        board.setForeColor(LabA(0), board[LabA(0)].foreColor); // same value
        QCOMPARE(notified, 0);
        QVERIFY(!board.hasChanges(viewer));
        board.setCaption(LabA(3), QStringLiteral("1"));
        board.setLeft(PicD(1), 15);
        board.setCaption(LabA(3), QStringLiteral("2"));
        QCOMPARE(notified, 1);
        const Board::ChangeSet changed = board.takeChanges(viewer);
        QCOMPARE(changed.count(), size_t(2));
        QVERIFY(changed.test(size_t(Board::slot(LabA(3)))));
        QVERIFY(changed.test(size_t(Board::slot(PicD(1)))));
        board.setCaption(LabA(3), QStringLiteral("3"));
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
        board.setCaption(LabA(0), QStringLiteral("1"));
        QCOMPARE(board.takeChanges(first).count(), size_t(1));
        board.setCaption(LabA(1), QStringLiteral("2"));
        QCOMPARE(firstCalls, 2);
        QCOMPARE(secondCalls, 1);
        const Board::ChangeSet both = board.takeChanges(second);
        QVERIFY(both.test(size_t(Board::slot(LabA(0)))));
        QVERIFY(both.test(size_t(Board::slot(LabA(1)))));

        board.removeViewer(first);
        board.setCaption(LabA(2), QStringLiteral("3"));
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
        QVERIFY(board.lastFrameWallMs() >= before);
        QVERIFY(board.takeChanges(viewer).none());
        board.frameCompleted();
        QCOMPARE(calls, 2);
    }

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
        for (const ElementId id : {LabA(24), LabB(-1), PicD(4), LabC(4)}) {
            QCOMPARE(Board::slot(id), -1);
            board.setCaption(id, QStringLiteral("x"));
            board.setLeft(id, 5);
            QCOMPARE(board[id].caption, QString());
        }
        QCOMPARE(calls, 0);
        QVERIFY(!board.hasChanges(viewer));
        // Their neighbours in the dense slots are untouched.
        QCOMPARE(board[LabB(0)].caption, QString());
        QCOMPARE(board[LabA(0)].caption, QString());
        QCOMPARE(board[Label3()].caption, Board::FooterText);
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
