/*
 * Pins down how frameAge turns a frame count and an age in milliseconds into a German status text
 * and a silent flag. Each row of text_data runs text() once, and text() fetches the columns by
 * name, so names and types have to match in both.
 */
#include "board/frameage.h"

#include <QTest>

using namespace oxel;
using namespace std::chrono_literals;

class TestFrameAge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<quint64>("frames");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("silent");
        // With no frame counted the age does not matter: 0 ms would otherwise pass as fresh, yet
        // silent is true.
        QTest::newRow("before the first frame")
            << quint64(0) << qint64(0) << QStringLiteral("Noch kein Bild empfangen") << true;
        QTest::newRow("just now") << quint64(1) << qint64(0) << QStringLiteral("Letztes Bild vor 0 s")
                                  << false;
        QTest::newRow("seconds cut, not rounded")
            << quint64(9) << qint64(12'900) << QStringLiteral("Letztes Bild vor 12 s") << true;
        QTest::newRow("just under silent")
            << quint64(9) << qint64(4'999) << QStringLiteral("Letztes Bild vor 4 s") << false;
        // The limit itself belongs to the silent side: 4'999 ms is not silent, 5'000 ms is.
        QTest::newRow("silent from five seconds")
            << quint64(9) << qint64(5'000) << QStringLiteral("Letztes Bild vor 5 s") << true;
        QTest::newRow("a minute") << quint64(9) << qint64(60'000)
                                  << QStringLiteral("Letztes Bild vor 1 min 0 s") << true;
        QTest::newRow("under an hour")
            << quint64(9) << qint64(3'599'999) << QStringLiteral("Letztes Bild vor 59 min 59 s") << true;
        // 7'530'000 ms is 2 h 5 min 30 s; the seconds are left out here.
        QTest::newRow("hours") << quint64(9) << qint64(7'530'000)
                               << QStringLiteral("Letztes Bild vor 2 h 5 min") << true;
        // A negative age is shown as 0 s and is not silent.
        QTest::newRow("clock read before the frame")
            << quint64(9) << qint64(-3) << QStringLiteral("Letztes Bild vor 0 s") << false;
    }

    void text()
    {
        QFETCH(quint64, frames);
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        QFETCH(bool, silent);
        const FrameAge age = frameAge(frames, std::chrono::milliseconds(ageMs));
        QCOMPARE(age.text, text);
        QCOMPARE(age.silent, silent);
    }
};

QTEST_GUILESS_MAIN(TestFrameAge)
#include "tst_frameage.moc"
