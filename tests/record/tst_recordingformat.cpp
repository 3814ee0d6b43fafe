// The recording's text format: what the program writes, the simulator reads
// back byte for byte, and a file cut short by a full disk keeps every
// complete byte.

#include "record/recordingformat.h"

#include <QTest>

using namespace oxel;
using recording::Chunk;

namespace {

std::string head()
{
    return std::string(recording::FirstLine) + "\n# started 2026-12-20T10:15:03.120+01:00\n";
}

// Flattens parsed chunks into one string that a data row can spell out: the time in microseconds,
// then the bytes in decimal, chunks split by a bar. "0.000100 02 31" becomes "100 2 49", as hex 31
// is 49. No chunks give an empty string.
QString chunksText(const std::vector<Chunk> &chunks)
{
    QStringList out;
    for (const Chunk &c : chunks) {
        QString line = QString::number(c.micros);
        for (std::uint8_t b : c.bytes)
            line += QLatin1Char(' ') + QString::number(b);
        out << line;
    }
    return out.join(QLatin1Char('|'));
}

} // namespace

class TestRecordingFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAsWritten_data()
    {
        QTest::addColumn<long long>("micros");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("start") << 0LL << QByteArray("\x02", 1) << "0.000000 02\n";
        // The hex digits A to F are written in upper case, though the parser takes lower case as
        // well.
        QTest::newRow("frame") << 13512LL << QByteArray("\x02\x31\x9f\x32\x03")
                               << "0.013512 02 31 9F 32 03\n";
        // Ten hours and one microsecond: the count no longer fits 32 bits, and the seconds grow
        // past one digit without padding. The length is given because the bytes end in a zero, at
        // which a plain C string would stop.
        QTest::newRow("hours") << 36000000001LL << QByteArray("\xff\x00", 2) << "36000.000001 FF 00\n";
    }

    void linesAsWritten()
    {
        QFETCH(long long, micros);
        QFETCH(QByteArray, bytes);
        // The text already there must survive, since appendLine() adds to its argument. If it
        // replaced the text, substr(1) below would cut off the first digit of the time and the
        // comparison would fail.
        std::string out = "x";
        recording::appendLine(out, micros, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                              std::size_t(bytes.size()));
        QTEST(QString::fromStdString(out.substr(1)), "line");
    }

    void everyByteValueComesBack()
    {
        std::string text = head();
        std::vector<std::uint8_t> all(256);
        // Counts in an int, as an 8-bit counter would wrap to 0 after 255 and never end the loop.
        for (int b = 0; b < 256; ++b)
            all[std::size_t(b)] = std::uint8_t(b);
        recording::appendLine(text, 5, all.data(), 128);
        // The same time as the line before: equal times are allowed, only going back is an error,
        // and the two lines stay two chunks.
        recording::appendLine(text, 5, all.data() + 128, 128);
        recording::appendLine(text, 1234567, all.data() + 7, 1);

        std::vector<Chunk> chunks;
        std::string error;
        QVERIFY2(recording::parse(text, chunks, error), error.c_str());
        // Ends the test on a mismatch, so the indexing below stays in range.
        QCOMPARE(chunks.size(), std::size_t(3));
        std::vector<std::uint8_t> back = chunks[0].bytes;
        back.insert(back.end(), chunks[1].bytes.begin(), chunks[1].bytes.end());
        QVERIFY(back == all);
        QCOMPARE(chunks[1].micros, 5LL);
        QCOMPARE(chunks[2].micros, 1234567LL);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("chunks");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty recording") << QByteArray() << true << ""
                                         << "";
        QTest::newRow("remarks, blank lines, CRLF")
            << QByteArray("# port 3\r\n\r\n0.000100 02 31\r\n") << true << "100 2 49"
            << "";
        // An unended last line counts as cut short: the lone digit 3 is dropped, while 31 before
        // it is kept as 49.
        QTest::newRow("lower-case hex") << QByteArray("1.000000 9f ef\n") << true << "1000000 159 239"
                                        << "";
        // A full disk cuts the file anywhere: the complete bytes stay.
        QTest::newRow("cut after a byte") << QByteArray("0.000001 02\n0.000002 31 3") << true << "1 2|2 49"
                                          << "";
        QTest::newRow("cut after the blank") << QByteArray("0.000001 02\n0.000002 ") << true << "1 2"
                                             << "";
        QTest::newRow("cut in the time") << QByteArray("0.000001 02\n0.00") << true << "1 2"
                                         << "";
        // A refused file still hands over the chunks read before the bad line, here "2 2".
        QTest::newRow("time goes back") << QByteArray("0.000002 02\n0.000001 03\n") << false << "2 2"
                                        << "line 4: the time goes back";
        // The line break makes this an error; the same time at the very end of the file would pass
        // as a cut.
        QTest::newRow("time without bytes") << QByteArray("0.000002\n") << false << ""
                                            << "line 3: a time without bytes";
        QTest::newRow("three decimals") << QByteArray("0.002 02\n") << false << ""
                                        << "line 3: the time is not seconds with six decimals";
        QTest::newRow("not hex") << QByteArray("0.000002 0G\n") << false << ""
                                 << "line 3: bytes are two hexadecimal digits after a blank";
        QTest::newRow("three digits") << QByteArray("0.000002 020\n") << false << ""
                                      << "line 3: bytes are two hexadecimal digits after a blank";
    }

    void read()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        const std::string text = head() + body.toStdString();
        std::vector<Chunk> chunks;
        std::string error;
        QCOMPARE(recording::parse(text, chunks, error), ok);
        QTEST(chunksText(chunks), "chunks");
        QTEST(QString::fromStdString(error), "error");
    }

    void otherFilesAreRefused()
    {
        std::vector<Chunk> chunks;
        std::string error;
        QVERIFY(!recording::parse("[Data01]255000000\r\n", chunks, error));
        QVERIFY(QString::fromStdString(error).startsWith(QStringLiteral("line 1: not a recording")));
        // Reuses the error string of the call before; the exact comparison below shows that the
        // message is replaced, not added to.
        QVERIFY(!recording::parse("", chunks, error));
        QCOMPARE(QString::fromStdString(error), QStringLiteral("the file is empty"));
    }
};

QTEST_GUILESS_MAIN(TestRecordingFormat)
#include "tst_recordingformat.moc"
