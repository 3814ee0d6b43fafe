// The feed as a viewer of the board, with the real decoder and no socket:
// one message at each end of frame showing the frame as it ended, setup
// changes after their handler, and nothing sent from the middle of a frame.

#include "link/framedecoder.h"
#include "link/lamp.h"
#include "support/queuedcalls.h"
#include "web/webfeed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace oxel;

namespace {

struct Feed
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    int layout = 3;
    WebFeed feed{board, [this] { return layout; }, [this] { return decoder.inFrame(); }};
    QSignalSpy messages{&feed, &WebFeed::message};

    void bytes(std::initializer_list<int> values)
    {
        for (const int v : values)
            decoder.handleByte(quint8(v));
    }
    // What a handler's return gives the event loop: the queued steps run.
    void handlerReturns()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    QJsonObject message(qsizetype i) const
    {
        return QJsonDocument::fromJson(messages.at(i).at(0).toByteArray()).object();
    }
    QString text(qsizetype i, const QString &id) const
    {
        for (const QJsonValue e : message(i).value("elements").toArray())
            if (e.toObject().value("id").toString() == id)
                return e.toObject().value("text").toString();
        return QStringLiteral("<absent>");
    }
};

} // namespace

class TestWebFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Frames that arrive in one read each get their message, showing the
    // board as that frame left it, not as the next one is building it.
    void oneMessagePerFrameAsItEnded()
    {
        Feed f;
        f.bytes({2, '1', '2', 3, 2, '3', 3, 2, '4'});
        QCOMPARE(f.messages.size(), 0); // nothing while the handler runs
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 2);
        QCOMPARE(f.message(0).value("frames").toInt(), 1);
        QCOMPARE(f.text(0, "LabA0"), QStringLiteral("1"));
        QCOMPARE(f.text(0, "LabA1"), QStringLiteral("2"));
        QCOMPARE(f.message(1).value("frames").toInt(), 2);
        QCOMPARE(f.text(1, "LabA0"), QStringLiteral("3"));

        // The rest of the third frame arrives later; its message shows it whole.
        f.bytes({'5', 3});
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 3);
        QCOMPARE(f.text(2, "LabA0"), QStringLiteral("4"));
        QCOMPARE(f.text(2, "LabA1"), QStringLiteral("5"));
    }

    void setupChangesGoOutAfterTheirHandler()
    {
        Feed f;
        // A colour walk: many writes in one handler, one message after it.
        for (int v = 0; v < 50; ++v)
            f.board.setBackColor(windowId(), Rgb{v, 0, 0});
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.message(0).value("window").toObject().value("back").toString(), QStringLiteral("#310000"));
        QCOMPARE(f.message(0).value("frames").toInt(), 0);

        // A composition of another layout sends the layout and every element.
        f.layout = 5;
        f.board.setVisible(panelId(0), false);
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 2);
        QCOMPARE(f.message(1).value("layout").toInt(), 5);
        QCOMPARE(f.message(1).value("elements").toArray().size(), Board::ElementCount - 1);
    }

    // A change made while a frame is coming in waits for its end, so no
    // message shows a half-written line.
    void changeDuringAFrameWaitsForItsEnd()
    {
        Feed f;
        f.bytes({2, '7'});
        f.board.setForeColor(captionId(0), Rgb{1, 2, 3});
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 0);
        f.bytes({'8', 3});
        f.handlerReturns();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.text(0, "LabA0"), QStringLiteral("7"));
        QCOMPARE(f.text(0, "LabA1"), QStringLiteral("8"));
        QVERIFY(f.text(0, "LabC0") != QStringLiteral("<absent>"));
    }

    // A device that stops in the middle of a frame does not hold the
    // operator's changes back for ever.
    void frameThatNeverEndsReleasesChanges()
    {
        Feed f;
        f.bytes({2, '7'});
        f.board.setForeColor(captionId(0), Rgb{1, 2, 3});
        f.handlerReturns();
        QVERIFY(f.messages.wait(10'000));
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.text(0, "LabA0"), QStringLiteral("7"));
    }

    // At the line's pace every byte is a handler of its own: the feed's
    // work (queued steps, wake-ups of its consumers) comes once a frame,
    // never once a byte.
    void byteByByteFrameCostsOneStep()
    {
        Feed f;
        int wakes = 0;
        const auto consumer = std::make_shared<FeedConsumer>([&wakes] { ++wakes; });
        f.feed.addConsumer(consumer);
        Board mirror;
        consumer->take(mirror);
        wakes = 0;
        oxel::testing::QueuedCalls calls;
        f.feed.installEventFilter(&calls);
        for (int frame = 0; frame < 3; ++frame) {
            // Every cell of the line changes, one byte (one handler) each.
            QList<int> line{2};
            for (int cell = 0; cell < 12; ++cell)
                line.append('0' + (cell + frame) % 10);
            line.append(3);
            for (const int byte : line) {
                f.bytes({byte});
                f.handlerReturns();
            }
            QVERIFY(consumer->take(mirror));
        }
        QCOMPARE(f.messages.size(), 3);
        QCOMPARE(wakes, 3);
        // A frame's hand-over and its message for the listener here.
        QVERIFY2(calls.count <= 3 * 2, qPrintable(QString::number(calls.count)));
    }

    void snapshotIsTheBoardNow()
    {
        Feed f;
        const QByteArray before = f.feed.snapshot();
        f.bytes({2, '9', 3});
        const QJsonObject after = QJsonDocument::fromJson(f.feed.snapshot()).object();
        QVERIFY(f.feed.snapshot() != before);
        QCOMPARE(after.value("frames").toInt(), 1);
        QCOMPARE(after.value("layout").toInt(), 3);

        // This run of the program: the same for every feed in it, and its
        // start is in the past.
        Feed other;
        const QJsonObject second = QJsonDocument::fromJson(other.feed.snapshot()).object();
        QCOMPARE(after.value("instance").toString().size(), 36);
        QCOMPARE(second.value("instance"), after.value("instance"));
        QVERIFY(after.value("started").toInteger() > 0);
        QVERIFY(after.value("started").toInteger() <= QDateTime::currentMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestWebFeed)
#include "tst_webfeed.moc"
