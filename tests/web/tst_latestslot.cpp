// The hand-over between the GUI thread and a viewer's thread: it holds one
// value at most, the newest wins, and the consumer is woken once per empty slot.

#include "web/latestslot.h"

#include <QTest>

#include <atomic>
#include <thread>

using oxel::LatestSlot;

class TestLatestSlot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newestWinsAndCountsWhatWasMissed()
    {
        LatestSlot<int> slot;
        QVERIFY(!slot.take());
        QVERIFY(slot.put(1)); // empty: wake the consumer
        QVERIFY(!slot.put(2));
        QVERIFY(!slot.put(3));
        const auto taken = slot.take();
        QVERIFY(taken);
        QCOMPARE(taken->value, 3);
        QCOMPARE(taken->superseded, 2);
        QVERIFY(slot.isEmpty());
        QVERIFY(slot.put(4)); // empty again after the take
        QCOMPARE(slot.take()->superseded, 0);
    }

    // A producer far faster than its consumer: the consumer ends on the last
    // value, sees every value or learns it missed it, and only empty slots wake it.
    void fastProducerSlowConsumer()
    {
        LatestSlot<int> slot;
        constexpr int count = 200000;
        std::atomic<int> wakeUps{0};
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (int i = 1; i <= count; ++i)
                if (slot.put(i))
                    ++wakeUps;
            done = true;
        });
        int last = 0;
        long long accounted = 0;
        int takes = 0;
        for (;;) {
            const bool finished = done;
            if (auto taken = slot.take()) {
                QVERIFY(taken->value > last);
                last = taken->value;
                accounted += 1 + taken->superseded;
                ++takes;
            } else if (finished) {
                break;
            }
        }
        producer.join();
        QCOMPARE(last, count);
        QCOMPARE(accounted, count);
        QCOMPARE(wakeUps.load(), takes);
    }
};

QTEST_GUILESS_MAIN(TestLatestSlot)
#include "tst_latestslot.moc"
