// The feed's hand-over to a consumer's thread: a consumer's copy of the
// board, taken at any pace, holds the board as the last state put left it,
// and the change messages built between takes add up to it, with changes
// that went back and forth left out. With the real decoder and, for the
// last case, the consumer on a thread of its own.

#include "link/framedecoder.h"
#include "link/lamp.h"
#include "web/feedmirror.h"
#include "web/webfeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <map>
#include <thread>

using namespace oxel;

namespace {

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A page's view: every element of the messages it applied.
struct Applied
{
    std::map<QString, QJsonObject> elements;
    void apply(const QByteArray &message)
    {
        for (const QJsonValue e : parse(message).value("elements").toArray())
            elements[e.toObject().value("id").toString()] = e.toObject();
    }
    // Whether it equals the board `snapshot` shows, element by element.
    bool equals(const QByteArray &snapshot) const
    {
        const QJsonArray all = parse(snapshot).value("elements").toArray();
        if (qsizetype(elements.size()) != all.size())
            return false;
        for (const QJsonValue e : all) {
            const auto it = elements.find(e.toObject().value("id").toString());
            if (it == elements.end() || it->second != e.toObject())
                return false;
        }
        return true;
    }
};

struct Rig
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    int layout = 2;
    WebFeed feed{board, [this] { return layout; }, [this] { return decoder.inFrame(); }};
    std::atomic<int> wakes{0};
    std::shared_ptr<FeedConsumer> consumer = std::make_shared<FeedConsumer>([this] { ++wakes; });

    Rig()
    {
        board.clearTexts();
        feed.addConsumer(consumer);
    }
    void frame(const QByteArray &digits)
    {
        decoder.handleByte(2);
        for (const char c : digits)
            decoder.handleByte(quint8(c));
        decoder.handleByte(3);
    }
};

} // namespace

class TestFeedMirror : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three frames and a colour step between two takes: one message with
    // what differs, the last frame's count, and the board as it ended.
    void takeMergesTheStatesInBetween()
    {
        Rig r;
        r.frame("000000");
        QCoreApplication::sendPostedEvents();
        FeedMirror mirror;
        const std::optional<FeedMirror::Update> first = mirror.take(*r.consumer);
        QVERIFY(first && first->first && first->layoutChanged);
        QCOMPARE(r.wakes.load(), 1); // the board as it was, put at once; the frame joined it
        Applied page;
        page.apply(mirror.snapshot());
        QVERIFY(!mirror.take(*r.consumer)); // nothing new

        // A read of two frames, a colour step, a read of one frame.
        r.frame("123456");
        r.frame("123457");
        QCOMPARE(r.wakes.load(), 1); // woken after the handler
        r.board.setForeColor(captionId(1), Rgb{1, 2, 3});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(r.wakes.load(), 2);
        r.frame("123458");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(r.wakes.load(), 2); // only a state into an empty slot wakes
        const std::optional<FeedMirror::Update> update = mirror.take(*r.consumer);
        QVERIFY(update && !update->first && !update->layoutChanged);
        // Put: the first frame, the colour step with the second, the third.
        QCOMPARE(update->superseded, 2);
        const QJsonObject change = parse(mirror.change());
        QCOMPARE(change.value("type").toString(), QStringLiteral("change"));
        QCOMPARE(change.value("frames").toInt(), 4);
        QStringList ids;
        for (const QJsonValue e : change.value("elements").toArray())
            ids.append(e.toObject().value("id").toString());
        QCOMPARE(ids, QStringList({"LabA0", "LabA1", "LabA2", "LabA3", "LabA4", "LabA5", "LabC1"}));
        page.apply(QJsonDocument(change).toJson(QJsonDocument::Compact));
        QVERIFY(page.equals(r.feed.snapshot()));
        QCOMPARE(mirror.snapshot(), r.feed.snapshot());
    }

    // What changed and changed back between two takes is no change; a
    // change of layout between them sends every element.
    void onlyWhatDiffersGoesOut_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("elements");
        QTest::newRow("back and forth") << 2 << 0;
        QTest::newRow("another layout") << 4 << Board::ElementCount - 1;
    }
    void onlyWhatDiffersGoesOut()
    {
        QFETCH(int, layout);
        QFETCH(int, elements);
        Rig r;
        r.frame("111111");
        QCoreApplication::sendPostedEvents();
        FeedMirror mirror;
        mirror.take(*r.consumer);
        mirror.change();
        r.frame("222222");
        r.layout = 5;
        r.board.setVisible(panelId(3), false);
        QCoreApplication::sendPostedEvents();
        r.frame("111111");
        r.layout = layout;
        r.board.setVisible(panelId(3), true);
        QCoreApplication::sendPostedEvents();
        QVERIFY(mirror.take(*r.consumer));
        const QJsonObject change = parse(mirror.change());
        QCOMPARE(change.value("elements").toArray().size(), elements);
        QCOMPARE(change.contains("layout"), layout != 2);
        QCOMPARE(change.value("frames").toInt(), 3);
    }

    // The consumer on a thread of its own, taking as fast as it can while
    // the feed's thread decodes frames: each take's message applied in
    // turn, it ends on the board's last frame.
    void consumerOnAnotherThreadEndsOnTheBoard()
    {
        Rig r;
        std::atomic<bool> done{false};
        QByteArray last;
        int takes = 0;
        std::thread consumer([&] {
            FeedMirror mirror;
            Applied page;
            for (;;) {
                const bool finished = done;
                if (const std::optional<FeedMirror::Update> update = mirror.take(*r.consumer)) {
                    ++takes;
                    page.apply(update->first ? mirror.snapshot() : mirror.change());
                } else if (finished) {
                    break;
                }
            }
            last = page.equals(mirror.snapshot()) ? mirror.snapshot() : QByteArray();
        });
        // Reads of 50 frames, each handler followed by what it queued.
        for (int n = 0; n < 20'000; ++n) {
            r.frame(QByteArray::number(100000 + n * 7 % 900000));
            if (n % 1000 == 0)
                r.board.setBackColor(panelId(n / 1000 % 4), Rgb{n % 256, 0, 0});
            if (n % 50 == 49)
                QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::sendPostedEvents();
        done = true;
        consumer.join();
        QCOMPARE(last, r.feed.snapshot());
        QVERIFY(takes > 1);
    }
};

QTEST_GUILESS_MAIN(TestFeedMirror)
#include "tst_feedmirror.moc"
