// The server's fan-out of sends: every part runs once per run, the parts
// really run at the same time, run() returns only when all are done, and the
// threads are reused and joined.

#include "web/fanout.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace oxel;

class TestFanOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachPartOnce_data()
    {
        QTest::addColumn<int>("maxParts");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("expected");
        QTest::newRow("one part, on the caller") << 4 << 1 << 1;
        QTest::newRow("all parts") << 4 << 4 << 4;
        QTest::newRow("fewer than allowed") << 4 << 3 << 3;
        QTest::newRow("more than allowed: clamped") << 4 << 9 << 4;
        QTest::newRow("none asked: still one") << 4 << 0 << 1;
        QTest::newRow("no workers allowed") << 0 << 3 << 1;
    }
    void eachPartOnce()
    {
        QFETCH(int, maxParts);
        QFETCH(int, parts);
        QFETCH(int, expected);
        FanOut fan{std::size_t(maxParts)};
        // Many runs in a row, with the number of parts changing between them:
        // a worker must neither miss a run nor run one twice.
        for (int round = 0; round < 200; ++round) {
            const int asked = round % 2 ? parts : 1;
            const int want = round % 2 ? expected : 1;
            std::mutex mutex;
            std::multiset<std::size_t> seen;
            std::set<std::thread::id> threads;
            std::set<std::size_t> told;
            fan.run(std::size_t(asked), [&](std::size_t part, std::size_t parts) {
                if (part > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                const std::lock_guard lock(mutex);
                seen.insert(part);
                told.insert(parts);
                threads.insert(std::this_thread::get_id());
            });
            // run() has returned: every part is done, and each knew how many
            // parts there were.
            QCOMPARE(int(seen.size()), want);
            QCOMPARE(told, std::set<std::size_t>{std::size_t(want)});
            for (int p = 0; p < want; ++p)
                QCOMPARE(int(seen.count(std::size_t(p))), 1);
            QCOMPARE(int(threads.size()), want);
            QVERIFY(threads.count(std::this_thread::get_id()) == 1);
        }
    }

    // Each part waits for all the others: parts run one after another would
    // never get there.
    void partsRunAtOnce()
    {
        FanOut fan(4);
        std::mutex mutex;
        std::condition_variable all;
        int arrived = 0;
        std::atomic<int> timedOut{0};
        fan.run(4, [&](std::size_t, std::size_t) {
            std::unique_lock lock(mutex);
            ++arrived;
            all.notify_all();
            if (!all.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 4; }))
                ++timedOut;
        });
        QCOMPARE(arrived, 4);
        QCOMPARE(timedOut.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFanOut)
#include "tst_fanout.moc"
