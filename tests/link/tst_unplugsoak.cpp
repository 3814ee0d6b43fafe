// The device pulled out and plugged in again, over and over, on the real
// QSerialPort: a pseudo-terminal stands in for the adapter and a link in a
// temporary folder for its /dev/serial/by-id name. Every return must be
// picked up by the once-a-second search, nothing may leak, and the first
// frame after each return must arrive whole.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "support/bytes.h"
#include "support/pseudoterminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace oxel;
using oxel::testing::bytes;

namespace {

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

class TestUnplugSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pulledAndPluggedManyTimes()
    {
        // A few seconds' worth in the suite; OXEL_SOAK_CYCLES asks for a longer soak.
        const int Cycles = qEnvironmentVariableIntValue("OXEL_SOAK_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("OXEL_SOAK_CYCLES")
                               : 8;
        // The search runs once a second; a return later than this means
        // something held it up.
        constexpr qint64 LatestReturnMs = SerialLink::ReconnectIntervalMs + 2500;

        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
        const QString mapped = dir.filePath(QStringLiteral("timing-device"));
        QSettings(settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Ports/1"), mapped);
        QSerialPortAdapter port{[&] {
            const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
            return mapPortsNow(store);
        }};
        Board board;
        Lamp lamp;
        FrameDecoder decoder{board, lamp};
        SerialLink link{port, decoder};

        auto plugIn = [&] {
            auto device = std::make_unique<oxel::testing::PseudoTerminal>();
            QFile::remove(mapped);
            if (!device->ok() || !QFile::link(device->slavePath(), mapped))
                return std::unique_ptr<oxel::testing::PseudoTerminal>();
            return device;
        };

        auto device = plugIn();
        QVERIFY(device);
        link.selectPort(1);
        QCOMPARE(link.statusText(), QString());
        QVERIFY(device->send(bytes({2, '0', 3})));
        QTRY_COMPARE(board[cellId(0)].caption, QStringLiteral("0"));
        const int descriptors = openDescriptors();

        for (int cycle = 1; cycle <= Cycles; ++cycle) {
            // The by-id link goes with the device, as udev removes it.
            device.reset();
            QFile::remove(mapped);
            QTRY_COMPARE(link.statusText(), SerialLink::ComportError);
            QVERIFY(link.reconnecting());

            device = plugIn();
            QVERIFY(device);
            QElapsedTimer back;
            back.start();
            QTRY_COMPARE_WITH_TIMEOUT(link.statusText(), QString(), 10000);
            QVERIFY2(
                back.elapsed() <= LatestReturnMs,
                qPrintable(QStringLiteral("cycle %1 came back after %2 ms").arg(cycle).arg(back.elapsed())));

            // The first frame after the return, digits and separators whole.
            const char digit = char('0' + cycle % 10);
            QVERIFY(device->send(bytes({2, digit, 159, '2', '3', 239, '4', 3})));
            QTRY_COMPARE(board.frameCount(), quint64(cycle + 1));
            QCOMPARE(board[cellId(0)].caption, QString(QLatin1Char(digit)));
            QCOMPARE(board[separatorId(1)].caption, QStringLiteral(":"));
            QCOMPARE(board[separatorId(3)].caption, QStringLiteral("."));
            QCOMPARE(board[cellId(3)].caption, QStringLiteral("4"));
        }
        QCOMPARE(openDescriptors(), descriptors);
    }
};

QTEST_GUILESS_MAIN(TestUnplugSoak)
#include "tst_unplugsoak.moc"
