// The activity lamp beside "Data:": lit by the decoder, grey 45 ms after
// the last byte that lit it.

#include "link/lamp.h"

#include <QSignalSpy>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestLamp)
#include "tst_lamp.moc"
