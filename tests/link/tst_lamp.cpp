// The activity lamp beside "Data:": lit by the decoder, grey 45 ms after
// the last byte that lit it.

#include "link/lamp.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace oxel;

class TestLamp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lampGoesGreyAfterTheLastByte()
    {
        Lamp lamp;
        QCOMPARE(lamp.colour(), Lamp::Red);
        QVERIFY(lamp.timer().isActive());
        QCOMPARE(lamp.timer().interval(), 45);
        QSignalSpy spy(&lamp, &Lamp::colourChanged);

        QTRY_COMPARE(lamp.colour(), Lamp::Grey);
        QVERIFY(!lamp.timer().isActive());
        QCOMPARE(spy.size(), 1);

        lamp.light(Lamp::Green);
        QVERIFY(lamp.timer().isActive());
        lamp.light(Lamp::Green); // same colour: restarts, no signal
        QVERIFY(lamp.timer().isActive());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.last().first().value<Rgb>(), Lamp::Green);

        QTRY_COMPARE(lamp.colour(), Lamp::Grey);
        QVERIFY(!lamp.timer().isActive());
        QCOMPARE(spy.size(), 3);
    }

    // The 45 ms count from the last byte that lit the lamp, not from when
    // the timer last started: a stream of bytes keeps it lit without a
    // timer call for each.
    void countsFromTheLastByte()
    {
        Lamp lamp;
        QTRY_COMPARE(lamp.colour(), Lamp::Grey);
        const auto first = Lamp::Clock::now();
        lamp.light(Lamp::Green, first);
        // A byte the line brings 100 ms later, handled now.
        const auto last = first + std::chrono::milliseconds(100);
        lamp.light(Lamp::Green, last);
        QTest::qWait(90);
        QCOMPARE(lamp.colour(), Lamp::Green); // the first tick found the later byte
        QTRY_COMPARE(lamp.colour(), Lamp::Grey);
        QVERIFY(Lamp::Clock::now() >= last + std::chrono::milliseconds(Lamp::IntervalMs));
        QVERIFY(!lamp.timer().isActive());
        // And lit again, it starts from a fresh interval.
        lamp.light(Lamp::Red);
        QVERIFY(lamp.timer().isActive());
        QCOMPARE(lamp.timer().interval(), Lamp::IntervalMs);
    }
};

QTEST_GUILESS_MAIN(TestLamp)
#include "tst_lamp.moc"
