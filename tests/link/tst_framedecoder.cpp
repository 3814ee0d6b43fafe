/*
 * Feeds byte streams to a FrameDecoder and checks what reaches the board, the lamp and the
 * decoder's own state. Byte 2 opens a frame and 3 ends it; 239 (point) and 159 (colon) set the
 * separator for the next character, and other bytes in a frame fill the 24 cells in order. Tests
 * push bytes through Fixture::feed or let the decoder drain a fake ByteSource. Tests of cell
 * positions call pack first, because realigning works from the widths and places it sets.
 */
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/seams/bytesource.h"
#include "support/bytes.h"

#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <optional>

#include <functional>

using namespace oxel;
using oxel::testing::bytes;

namespace {

// Bytes waiting in a buffer, as a port would hand them over. `onRead` lets a
// test add bytes while the decoder drains.
class BufferSource : public ByteSource
{
public:
    QByteArray waiting;
    // Runs after the byte has left the buffer, so whatever it appends queues behind the bytes
    // still waiting.
    std::function<void()> onRead;

    qint64 bytesWaiting() override { return waiting.size(); }
    int readByte() override
    {
        if (waiting.isEmpty())
            return -1;
        // Without the cast a signed char would turn 255 into -1, which is the answer for a failed
        // read, and 239 into -17.
        const int byte = quint8(waiting.front());
        waiting.remove(0, 1);
        if (onRead)
            onRead();
        return byte;
    }
};

// A port that keeps saying a byte is waiting but fails every read; it gives
// up after a while so that a decoder which spins fails the test, not CI.
class FailingSource : public ByteSource
{
public:
    int reads = 0;
    // Claims five waiting bytes until 100 reads have failed, then none, which ends even a loop
    // that ignores the -1.
    qint64 bytesWaiting() override { return reads < 100 ? 5 : 0; }
    int readByte() override
    {
        ++reads;
        return -1;
    }
};

// The captions of all 24 cells of one kind, an empty caption shown as '_'.
QString cells(const Board &board, ElementId (*cell)(int))
{
    QString out;
    for (int i = 0; i < Board::Cells; ++i) {
        // An empty caption means the cell was never written, while a blank written by the decoder
        // is a space. The tables rely on telling '_' from ' '.
        const QString &c = board[cell(i)].caption;
        out += c.isEmpty() ? QStringLiteral("_") : c;
    }
    return out;
}

QString padded(const QString &prefix)
{
    // Fills up to the 24 cells: "12" becomes "12" and 22 underscores, so a row also proves that
    // the cells behind its text stayed untouched.
    return prefix + QString(Board::Cells - prefix.size(), u'_');
}

// Every line packed flush right the way the composer leaves it: panel 2100
// twips wide, character cells 300 and separator cells 90 twips wide.
void pack(Board &board)
{
    for (int i = 0; i < Board::Cells; ++i) {
        board.setWidth(cellId(i), 300);
        board.setWidth(separatorId(i), 90);
        // The first cell of a line sits at 300 and the sixth at 1800, ending at the panel's 2100.
        // Each separator covers the last 90 twips of its own cell: the first runs from 510 to 600.
        board.setLeft(cellId(i), 300 * (i % 6 + 1));
        board.setLeft(separatorId(i), 300 * (i % 6 + 1) + 210);
    }
}

QList<int> lefts(const Board &board, ElementId (*cell)(int), int line, int count = 6)
{
    QList<int> out;
    for (int i = 6 * (line - 1); i < 6 * (line - 1) + count; ++i)
        out.append(board[cell(i)].left);
    return out;
}

// The decoder is built from board and lamp, so both must be declared before it. Clearing the texts
// makes every cell start as '_' in the tables.
struct Fixture
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};

    Fixture() { board.clearTexts(); }
    void feed(const QByteArray &data)
    {
        for (char c : data)
            decoder.handleByte(quint8(c));
    }
};

} // namespace

class TestFrameDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateTable_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<QString>("seps");
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<Separator>("pendingSep");
        QTest::addColumn<Rgb>("lamp");

        // In each row the separators string has a space for every character written without a
        // code, and the last four values are the state after the final byte.
        const Rgb grey = Lamp::Grey, red = Lamp::Red, green = Lamp::Green;
        const Separator blank = Separator::Blank, point = Separator::Point, colon = Separator::Colon;
        QTest::newRow("start opens a frame, lamp untouched")
            << bytes({2}) << padded("") << padded("") << true << 0 << blank << grey;
        QTest::newRow("characters with blank separators")
            << bytes({2, '1', '2', 3}) << padded("12") << padded("  ") << false << 2 << blank << green;
        // The code itself takes no cell: '2' takes the point along and '3' is back to a blank,
        // which gives " . " for three characters.
        QTest::newRow("point lands on the character after its code")
            << bytes({2, '1', 239, '2', '3', 3}) << padded("123") << padded(" . ") << false << 3 << blank
            << green;
        QTest::newRow("two codes, the last counts: colon")
            << bytes({2, 239, 159, '1'}) << padded("1") << padded(":") << true << 1 << blank << green;
        QTest::newRow("two codes, the last counts: point")
            << bytes({2, 159, 239, '1'}) << padded("1") << padded(".") << true << 1 << blank << green;
        // No character follows the colon code, so it stays pending after the end byte and the one
        // separator written is the blank of '1'.
        QTest::newRow("code before the end byte kept until the next start")
            << bytes({2, '1', 159, 3}) << padded("1") << padded(" ") << false << 1 << colon << green;
        QTest::newRow("next start forgets it") << bytes({2, '1', 159, 3, 2, '7', 3}) << padded("7")
                                               << padded(" ") << false << 1 << blank << green;
        // The second 2 does not reset the cursor. It fills a cell as a blank, being a control
        // code, so the cursor ends at 3.
        QTest::newRow("2 inside a frame is a character, frame stays open")
            << bytes({2, '1', 2, '3'}) << padded("1 3") << padded("   ") << true << 3 << blank << green;
        QTest::newRow("end byte with no frame open")
            << bytes({3}) << padded("") << padded("") << false << 0 << blank << grey;
        // Separator codes outside a frame are dropped as well: the pending separator stays blank,
        // although 159 came last.
        QTest::newRow("bytes outside a frame dropped, lamp red")
            << bytes({'1', 239, '2', 159}) << padded("") << padded("") << false << 0 << blank << red;
        QTest::newRow("outside bytes after a frame leave it alone")
            << bytes({2, '4', 3, '9', 239}) << padded("4") << padded(" ") << false << 1 << blank << red;
        QTest::newRow("seventh character is the first of line 2")
            << bytes({2, '1', '2', '3', '4', '5', '6', 159, '7'}) << padded("1234567") << padded("      :")
            << true << 7 << blank << green;
        // The start byte resets the cursor but clears no cell, so "9" replaces just the "1" of
        // "123".
        QTest::newRow("a shorter frame leaves later cells as they were")
            << bytes({2, '1', '2', '3', 3, 2, '9', 3}) << padded("923") << padded("   ") << false << 1
            << blank << green;

        // 30 characters, a colon before the 24th and a point before the 25th.
        QByteArray longFrame = bytes({2});
        for (int i = 0; i < 30; ++i) {
            // The index counts from 0, so 23 puts the colon before 'X', the last character that
            // fits, and 24 puts the point before 'Y', the first that does not.
            if (i == 23)
                longFrame.append(char(159));
            if (i == 24)
                longFrame.append(char(239));
            longFrame.append(char('A' + i));
        }
        // The dropped 'Y' still uses up its point: the pending separator is blank again at the
        // end, and the cursor stops at 24.
        QTest::newRow("over-long frame: beyond the 24th dropped")
            << longFrame << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")
            << QString(23, u' ') + QStringLiteral(":") << true << 24 << blank << green;
        // This point has no character after it, so it reaches no cell but is still pending when
        // the frame ends.
        QTest::newRow("over-long frame: trailing code dropped")
            << longFrame + bytes({239, 3}) << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")
            << QString(23, u' ') + QStringLiteral(":") << false << 24 << point << green;
    }

    void stateTable()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, chars);
        QFETCH(QString, seps);
        QFETCH(bool, inFrame);
        QFETCH(int, cursor);
        QFETCH(Separator, pendingSep);
        QFETCH(Rgb, lamp);

        Fixture f;
        // A new lamp starts red with its timer running. Without this wait the rows that expect
        // grey would see that first red.
        QTRY_COMPARE(f.lamp.colour(), Lamp::Grey); // the first tick after start
        f.feed(input);
        QCOMPARE(cells(f.board, cellId), chars);
        QCOMPARE(cells(f.board, separatorId), seps);
        QCOMPARE(f.decoder.inFrame(), inFrame);
        QCOMPARE(f.decoder.cellCursor(), cursor);
        QCOMPARE(f.decoder.pendingSeparator(), pendingSep);
        QCOMPARE(f.lamp.colour(), lamp);
        // Only bytes that light the lamp restart the timer.
        QCOMPARE(f.lamp.timer().isActive(), lamp != Lamp::Grey);
    }

    void characterSet_data()
    {
        // Bytes below 32 and 127 show as blanks, 0x80 to 0x9F follow Windows-1252 and the rows
        // above that Latin-1. The separator codes 159 and 239 have no row, since they never show
        // as characters.
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII digit") << int('7') << QStringLiteral("7");
        QTest::newRow("ASCII tilde") << 126 << QStringLiteral("~");
        QTest::newRow("NUL is blank") << 0 << QStringLiteral(" ");
        QTest::newRow("unit separator is blank") << 31 << QStringLiteral(" ");
        QTest::newRow("DEL is blank") << 127 << QStringLiteral(" ");
        QTest::newRow("1252 euro") << 0x80 << QStringLiteral("\u20AC");
        QTest::newRow("1252 z caron") << 0x9E << QStringLiteral("\u017E");
        QTest::newRow("1252 undefined 0x81 is blank") << 0x81 << QStringLiteral(" ");
        QTest::newRow("1252 undefined 0x9D is blank") << 0x9D << QStringLiteral(" ");
        QTest::newRow("Latin-1 o umlaut") << 0xF6 << QStringLiteral("\u00F6");
        QTest::newRow("Latin-1 y umlaut") << 0xFF << QStringLiteral("\u00FF");
    }

    void characterSet()
    {
        QFETCH(int, byte);
        QFETCH(QString, shown);
        Fixture f;
        // A frame around the single byte puts it in the first cell, whatever the byte is.
        f.feed(bytes({2, byte, 3}));
        QCOMPARE(f.board[cellId(0)].caption, shown);
    }

    void workedExampleRealignsLine()
    {
        Fixture f;
        pack(f.board);
        // The bytes spell 1, colon, 2, 3, point, 4, 5, 6, so the separators belong to the second
        // and fourth character.
        f.feed(bytes({2, 49, 159, 50, 51, 239, 52, 53, 54, 3}));
        QCOMPARE(cells(f.board, cellId).left(6), QStringLiteral("123456"));
        QCOMPARE(f.decoder.separatorPattern(1), QStringLiteral(" : .  "));
        // Counted from the right, where the sixth cell stays at 1800: each cell takes 300, and 90
        // more if its separator shows. That gives 1500, then 1500 - 390 = 1110, 810, 810 - 390 =
        // 420, and 120.
        QCOMPARE(lefts(f.board, cellId, 1), (QList<int>{120, 420, 810, 1110, 1500, 1800}));
        // A shown separator stands behind its cell, at 420 + 300 = 720, while a blank one overlaps
        // the cell's end, at 120 + 210 = 330.
        QCOMPARE(lefts(f.board, separatorId, 1, 5), (QList<int>{330, 720, 1020, 1410, 1710}));
        // Lines whose separators are still all empty keep the empty pattern.
        QCOMPARE(lefts(f.board, cellId, 2), (QList<int>{300, 600, 900, 1200, 1500, 1800}));
        QVERIFY(f.decoder.separatorPattern(2).isEmpty());
    }

    void onlyChangedSeparatorsMoveCells()
    {
        Fixture f;
        pack(f.board);
        f.feed(bytes({2, '1', '2', 239, '3', '4', '5', '6', 3}));
        // The point belongs to the third cell, so that cell and the two before it move 90 to the
        // left: 900 becomes 810, 600 becomes 510 and 300 becomes 210.
        const QList<int> pointAfterThree{210, 510, 810, 1200, 1500, 1800};
        QCOMPARE(lefts(f.board, cellId, 1), pointAfterThree);

        // Put the line back where the composer had it: a frame with the same
        // separators and new digits must not move it again.
        pack(f.board);
        // The viewer is added after pack, so the moves made there do not count among the changes
        // it takes below.
        const Board::ViewerId viewer = f.board.addViewer({});
        f.feed(bytes({2, '9', '8', 239, '7', '6', '5', '4', 3}));
        QCOMPARE(lefts(f.board, cellId, 1), (QList<int>{300, 600, 900, 1200, 1500, 1800}));
        // The frame writes the same separator texts again. That must not mark them as changed, or
        // each repeated frame would cause needless updates.
        const Board::ChangeSet changed = f.board.takeChanges(viewer);
        for (int i = 0; i < 6; ++i)
            QVERIFY(!changed.test(size_t(Board::slot(separatorId(i)))));

        // After the composer empties the patterns the line is realigned
        // again even though its separators did not change.
        f.decoder.clearSeparatorPatterns();
        f.feed(bytes({2, '1', '2', 239, '3', '4', '5', '6', 3}));
        QCOMPARE(lefts(f.board, cellId, 1), pointAfterThree);

        // The point turning back into a blank closes the gap.
        f.feed(bytes({2, '1', '2', '3', '4', '5', '6', 3}));
        QCOMPARE(lefts(f.board, cellId, 1), (QList<int>{300, 600, 900, 1200, 1500, 1800}));
    }

    void neverWrittenSeparatorCountsAsShown()
    {
        Fixture f;
        pack(f.board);
        f.feed(bytes({2, '1', '2', 3}));
        QCOMPARE(f.decoder.separatorPattern(1), QStringLiteral("  "));
        // The third to fifth separators are still empty and take up 90 each, like shown ones; the
        // two written blanks take none. From 1800 that gives 1410, 1020, 630, then 330 and 30.
        QCOMPARE(lefts(f.board, cellId, 1), (QList<int>{30, 330, 630, 1020, 1410, 1800}));
        // The sixth separator has no cell behind it to make room for, so it is expected where a
        // fresh board has it.
        QCOMPARE(lefts(f.board, separatorId, 1, 6),
                 (QList<int>{240, 540, 930, 1320, 1710, Board()[separatorId(5)].left}));
    }

    void separatorAtOffsetFiveCountsInPattern()
    {
        Fixture f;
        pack(f.board);
        f.feed(bytes({2, '1', '2', '3', '4', '5', '6', 3}));
        f.feed(bytes({2, '1', '2', '3', '4', '5', 239, '6', 3}));
        // The sixth separator is part of the pattern, but no cell lies to its right, so even a
        // shown point there leaves all six cells in place.
        QCOMPARE(f.decoder.separatorPattern(1), QStringLiteral("     ."));
        QCOMPARE(lefts(f.board, cellId, 1), (QList<int>{300, 600, 900, 1200, 1500, 1800}));
    }

    void drainReadsUntilEmptyAndStopsOnFailure()
    {
        Fixture f;
        BufferSource source;
        source.waiting = bytes({2, '1'});
        bool topped = false;
        // Adds the rest of the frame during the first read, while '1' is still waiting. The flag
        // makes this happen once; otherwise the buffer would never run empty.
        source.onRead = [&] {
            if (!topped) {
                topped = true;
                source.waiting.append(bytes({'2', 3}));
            }
        };
        f.decoder.drain(source);
        // A drain that took the byte count once at the start would stop after two bytes and leave
        // '2' and the end byte behind.
        QVERIFY(source.waiting.isEmpty());
        QCOMPARE(cells(f.board, cellId).left(2), QStringLiteral("12"));
        QVERIFY(!f.decoder.inFrame());

        FailingSource failing;
        f.decoder.drain(failing);
        // The source still claims five bytes after the failure, so a single read shows that the
        // failed read itself ended the drain.
        QCOMPARE(failing.reads, 1);
    }

    // The display holds a frame's changes until it ends, or until its line
    // has gone quiet: it asks when the open frame's last byte came.
    void tellsWhenTheOpenFramesLastByteCame()
    {
        Fixture f;
        // The times are passed in as offsets from t0, so the checks are exact and need no waiting.
        const auto t0 = FrameDecoder::Clock::now();
        QVERIFY(!f.decoder.lastByteOfOpenFrame());
        f.decoder.handleByte('7', t0); // outside a frame
        QVERIFY(!f.decoder.lastByteOfOpenFrame());
        f.decoder.handleByte(2, t0 + std::chrono::milliseconds(1));
        QCOMPARE(f.decoder.lastByteOfOpenFrame(), std::optional(t0 + std::chrono::milliseconds(1)));
        f.decoder.handleByte(239, t0 + std::chrono::milliseconds(2));
        f.decoder.handleByte('1', t0 + std::chrono::milliseconds(3));
        QCOMPARE(f.decoder.lastByteOfOpenFrame(), std::optional(t0 + std::chrono::milliseconds(3)));
        f.decoder.handleByte(3, t0 + std::chrono::milliseconds(4));
        QVERIFY(!f.decoder.lastByteOfOpenFrame());

        // Bytes drained together came together: one time for all of them.
        BufferSource source;
        // There is no end byte, so the frame is still open after the drain and has a time to
        // report.
        source.waiting = bytes({2, '1', '2'});
        const auto before = FrameDecoder::Clock::now();
        f.decoder.drain(source);
        const auto last = f.decoder.lastByteOfOpenFrame();
        QVERIFY(last && *last >= before && *last <= FrameDecoder::Clock::now());
    }

    // Bytes split across serial events must give the same board as the
    // stream in one piece.
    void chunkingDoesNotMatter()
    {
        // The fixed seed gives the same stream and the same cuts on every run, so a failure can be
        // repeated.
        QRandomGenerator rng(20261220);
        // Start, end and both separator codes make up a third of the alphabet, so frames open,
        // close and break off often. 0 and 200 add a control code and a byte from the upper half.
        const int alphabet[] = {2, 3, 239, 159, '0', '1', '5', '9', ' ', 'A', 0, 200};
        QByteArray stream;
        for (int i = 0; i < 5000; ++i)
            stream.append(char(quint8(alphabet[rng.bounded(int(std::size(alphabet)))])));

        Fixture whole;
        Fixture chunked;
        pack(whole.board);
        pack(chunked.board);
        BufferSource source;
        source.waiting = stream;
        whole.decoder.drain(source);

        for (qsizetype pos = 0; pos < stream.size();) {
            // Pieces are 1 to 39 bytes long, as the upper bound is left out, and the last is cut
            // to what remains. Many cuts therefore fall inside a frame or between a code and its
            // character.
            const qsizetype n = std::min<qsizetype>(rng.bounded(1, 40), stream.size() - pos);
            source.waiting = stream.mid(pos, n);
            chunked.decoder.drain(source);
            pos += n;
        }

        for (int s = 0; s < Board::ElementCount; ++s) {
            const ElementId id = Board::idAt(s);
            QCOMPARE(chunked.board[id].caption, whole.board[id].caption);
            QCOMPARE(chunked.board[id].left, whole.board[id].left);
        }
        // The stream may stop in the middle of a frame, so the state carried to the next byte has
        // to agree as well as the board.
        QCOMPARE(chunked.decoder.inFrame(), whole.decoder.inFrame());
        QCOMPARE(chunked.decoder.cellCursor(), whole.decoder.cellCursor());
        QCOMPARE(chunked.decoder.pendingSeparator(), whole.decoder.pendingSeparator());
        for (int line = 1; line <= Board::Lines; ++line)
            QCOMPARE(chunked.decoder.separatorPattern(line), whole.decoder.separatorPattern(line));
    }
};

// The lamp's timer needs an event loop, which the core application made here provides without a
// display.
QTEST_GUILESS_MAIN(TestFrameDecoder)
#include "tst_framedecoder.moc"
