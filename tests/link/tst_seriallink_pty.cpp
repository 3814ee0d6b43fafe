// The serial link on the real QSerialPort, with a pseudo-terminal standing in
// for the timing device: the test writes the device's bytes on the master
// side, and port numbers reach the slave side through an explicit mapping in
// a settings file of the test's own.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "support/bytes.h"
#include "support/logcapture.h"
#include "support/pseudoterminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace oxel;
using oxel::testing::bytes;

namespace {

using Pty = oxel::testing::PseudoTerminal;

// The program's link on a real port, with port numbers mapped in a settings
// file in a temporary folder.
struct Fixture
{
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
    QSerialPortAdapter port{[this] {
        const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
        return mapPortsNow(store);
    }};
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{port, decoder};

    void map(int portNumber, const QString &device)
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/%1").arg(portNumber), device);
    }
    // A link in the temporary folder that stays the mapped path while the
    // device behind it changes, like /dev/serial/by-id.
    QString pointLink(const QString &target)
    {
        const QString path = dir.filePath(QStringLiteral("timing-device"));
        QFile::remove(path);
        return QFile::link(target, path) ? path : QString();
    }
};

// Line 1's first four cells, each character with its separator.
QString boardText(const Board &board)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += board[cellId(i)].caption + board[separatorId(i)].caption;
    return text;
}

} // namespace

class TestSerialLinkPty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesReachTheBoard()
    {
        Pty device;
        QVERIFY(device.ok());
        Fixture f;
        f.map(1, device.slavePath());

        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());
        QVERIFY(f.port.port().isOpen());
        QCOMPARE(f.port.port().openMode(), QIODevice::ReadOnly);

        // 19200 8N1, no handshake, raw: what the device's line needs.
        const termios t = device.attributes();
        QCOMPARE(cfgetispeed(&t), speed_t(B19200));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

        QVERIFY(device.send(bytes({2, '1', 159, '2', '3', 239, '4', '5', '6', 3})));
        QTRY_COMPARE(f.board[cellId(5)].caption, QStringLiteral("6"));
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("1"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral(":"));
        QCOMPARE(f.board[separatorId(3)].caption, QStringLiteral("."));
        QCOMPARE(f.board[separatorId(2)].caption, QStringLiteral(" "));
        QTRY_VERIFY(!f.decoder.inFrame());
    }

    void offClosesThePort()
    {
        Pty device;
        QVERIFY(device.ok());
        Fixture f;
        f.map(1, device.slavePath());
        f.link.selectPort(1);
        QVERIFY(f.port.port().isOpen());

        f.link.selectPort(0);
        QVERIFY(!f.port.port().isOpen());
        QCOMPARE(f.link.statusText(), QString());
        QCOMPARE(f.link.portIndex(), 0);
    }

    void missingDeviceThenWorkingPort()
    {
        Pty device;
        QVERIFY(device.ok());
        Fixture f;
        f.map(1, device.slavePath());
        f.map(2, f.dir.filePath(QStringLiteral("no-such-device")));

        f.link.selectPort(2);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        QVERIFY(f.link.reconnecting());

        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());
        QVERIFY(f.port.port().isOpen());
        QVERIFY(!f.link.reconnecting());
    }

    void portThatDidNotOpenIsFoundOnceItCan_data()
    {
        // What stands at the mapped path when the port is chosen.
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing, plugged in later") << QStringLiteral("missing");
        QTest::newRow("a link to nothing yet") << QStringLiteral("dangling");
        QTest::newRow("a file, no terminal") << QStringLiteral("file");
    }

    void portThatDidNotOpenIsFoundOnceItCan()
    {
        QFETCH(QString, before);
        Fixture f;
        // Like /dev/serial/by-id/usb-…: the path stays, the device behind it comes later.
        const QString mapped = f.dir.filePath(QStringLiteral("by-id-timing-device"));
        f.map(1, mapped);
        if (before == QLatin1String("dangling"))
            QVERIFY(QFile::link(f.dir.filePath(QStringLiteral("ttyUSB-not-yet")), mapped));
        if (before == QLatin1String("file")) {
            QFile file(mapped);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        oxel::testing::LogCapture log({QStringLiteral("oxel.link")});

        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        QVERIFY(f.link.reconnecting());
        QTRY_VERIFY_WITH_TIMEOUT(
            log.texts(QtDebugMsg, QStringLiteral("oxel.link")).filter(QStringLiteral("open failed")).size() >=
                2,
            5000);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QCOMPARE(
            log.texts(QtWarningMsg, QStringLiteral("oxel.link")).filter(QStringLiteral("open failed")).size(),
            1);

        Pty device;
        QVERIFY(device.ok());
        QFile::remove(mapped);
        QVERIFY(QFile::link(device.slavePath(), mapped));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 5000);
        QVERIFY(f.port.port().isOpen());
        QVERIFY(!f.link.reconnecting());
        QVERIFY(device.send(bytes({2, '4', 159, '2', 3})));
        QTRY_COMPARE(boardText(f.board), QStringLiteral("4 2:"));
    }

    void portHeldByAnotherProgramIsTakenOnceFree()
    {
        // Another program has the device; it lets go later.
        Pty device;
        QVERIFY(device.ok());
        Fixture f;
        f.map(1, device.slavePath());
        QSerialPort other(device.slavePath());
        QVERIFY(other.open(QIODevice::ReadOnly));

        f.link.selectPort(1);
        if (f.port.port().isOpen())
            QSKIP("the system let a second program open the busy terminal");
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(f.link.reconnecting());
        QTest::qWait(3 * SerialLink::ReconnectIntervalMs / 2);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);

        other.close();
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 5000);
        QVERIFY(device.send(bytes({2, '8', 3})));
        QTRY_COMPARE(f.board[cellId(0)].caption, QStringLiteral("8"));
    }

    void anotherPortInTheMiddleOfAFrame()
    {
        Pty first;
        Pty second;
        QVERIFY(first.ok() && second.ok());
        Fixture f;
        f.map(1, first.slavePath());
        f.map(2, second.slavePath());

        f.link.selectPort(1);
        QVERIFY(first.send(bytes({2, '7', 239})));
        QTRY_COMPARE(f.decoder.pendingSeparator(), Separator::Point);
        // Waiting on the old port when the operator chooses again: lost.
        QVERIFY(first.send(bytes({'8', '8'})));
        f.link.selectPort(2);
        QCOMPARE(f.link.statusText(), QString());
        QVERIFY(f.decoder.inFrame());
        QCOMPARE(f.decoder.cellCursor(), 1);
        QCOMPARE(f.decoder.pendingSeparator(), Separator::Point);

        QVERIFY(second.send(bytes({'9', 3})));
        QTRY_VERIFY(!f.decoder.inFrame());
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("7"));
        QCOMPARE(f.board[cellId(1)].caption, QStringLiteral("9"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral("."));
        QCOMPARE(f.board[cellId(2)].caption, QString());
    }

    void vanishedDeviceComesBackAtTheMappedPath_data()
    {
        QTest::addColumn<bool>("chosenAgain");
        QTest::newRow("left alone") << false;
        // The failed opening in between must not make the port forget which
        // device it lost.
        QTest::newRow("chosen again while away") << true;
    }

    void vanishedDeviceComesBackAtTheMappedPath()
    {
        QFETCH(bool, chosenAgain);
        auto device = std::make_unique<Pty>();
        QVERIFY(device->ok());
        Fixture f;
        const QString mapped = f.pointLink(device->slavePath());
        QVERIFY(!mapped.isEmpty());
        f.map(1, mapped);

        f.link.selectPort(1);
        // A whole frame, then half of the next one when the cable goes.
        QVERIFY(device->send(bytes({2, '1', 159, '2', '3', '4', 3, 2, '7', '7'})));
        QTRY_COMPARE(f.decoder.cellCursor(), 2);

        // Pulled out: the device goes, and with it its by-id link. Left
        // dangling, the link could name a pseudo-terminal that another
        // process got under the same number meanwhile.
        device.reset();
        QFile::remove(mapped);
        QTRY_COMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        QVERIFY(f.link.reconnecting());
        if (chosenAgain) {
            f.link.selectPort(1);
            QCOMPARE(f.link.statusText(), SerialLink::ComportError);
            QVERIFY(!f.port.port().isOpen());
            QVERIFY(f.link.reconnecting());
        }

        device = std::make_unique<Pty>();
        QVERIFY(device->ok());
        QCOMPARE(f.pointLink(device->slavePath()), mapped);
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 10000);
        QVERIFY(f.port.port().isOpen());
        QVERIFY(!f.decoder.inFrame());

        // The first frame after the reconnect stands where it belongs, not
        // behind the cut frame's two cells.
        QVERIFY(device->send(bytes({2, '5', '6', 239, '7', '8', 3})));
        QTRY_COMPARE(f.board[cellId(3)].caption, QStringLiteral("8"));
        QVERIFY(!f.decoder.inFrame());
        QCOMPARE(boardText(f.board), QStringLiteral("5 6 7.8 "));
    }

    void hangUpIsSeenWhenQSerialPortSaysNothing()
    {
        // QtSerialPort 6.8 reads a hung-up terminal's end of file and reports
        // nothing; 6.4 and 6.11 report an error. With QSerialPort's signals
        // blocked every release must go the adapter's own way.
        Pty device;
        QVERIFY(device.ok());
        Fixture f;
        f.map(1, device.slavePath());
        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());
        const qintptr descriptor = f.port.port().handle();
        QVERIFY(!QSerialPortAdapter::hungUp(descriptor));
        // Bytes waiting make the descriptor readable, not hung up.
        QVERIFY(device.send(bytes({2, '5'})));
        QVERIFY(!QSerialPortAdapter::hungUp(descriptor));
        QTRY_COMPARE(f.decoder.cellCursor(), 1);

        const QSignalBlocker silent(const_cast<QSerialPort *>(&f.port.port()));
        device.hangUp();
        QVERIFY(QSerialPortAdapter::hungUp(descriptor));
        QTRY_COMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        QVERIFY(f.port.errorText().contains(QStringLiteral("hung up")));
        QVERIFY(f.link.reconnecting());
    }

    void anotherProgramsTerminalAtTheOldNumberIsNotTheDevice()
    {
        // On a shared machine the number of a pseudo-terminal that hung up is
        // soon given to another program: a link that still points there
        // names no device of ours until it is made again.
        auto device = std::make_unique<Pty>();
        QVERIFY(device->ok());
        const QString number = device->slavePath();
        Fixture f;
        const QString mapped = f.pointLink(number);
        QVERIFY(!mapped.isEmpty());
        f.map(1, mapped);
        oxel::testing::LogCapture log({QStringLiteral("oxel.link")});
        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());

        device.reset();
        QTRY_COMPARE(f.link.statusText(), SerialLink::ComportError);
        // Terminals of our own, lowest free number first, until the old
        // number is taken again, by one of them or by another program.
        std::vector<std::unique_ptr<Pty>> others;
        QElapsedTimer taking;
        taking.start();
        while (!QFileInfo::exists(number) && others.size() < 64 && taking.elapsed() < 10000) {
            others.push_back(std::make_unique<Pty>());
            QVERIFY(others.back()->ok());
            if (!QFileInfo::exists(number))
                QTest::qWait(20);
        }
        if (!QFileInfo::exists(number))
            QSKIP("the old number was not given out again");

        auto refusals = [&] {
            return log.texts(QtDebugMsg, QStringLiteral("oxel.link"))
                .filter(QStringLiteral("hung up"))
                .size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(refusals() > 0, 10000);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(!f.port.port().isOpen());
        QVERIFY(f.link.reconnecting());

        // Made again, the link is the device's, at that very number too.
        Pty *back = nullptr;
        for (const auto &other : others)
            back = other->slavePath() == number ? other.get() : back;
        if (!back) {
            others.push_back(std::make_unique<Pty>());
            back = others.back().get();
        }
        QCOMPARE(f.pointLink(back->slavePath()), mapped);
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 10000);
        QVERIFY(back->send(bytes({2, '7', 3})));
        QTRY_COMPARE(f.board[cellId(0)].caption, QStringLiteral("7"));
    }

    void simulatorFramesReachTheBoard()
    {
        Fixture f;
        const QString mapped = f.dir.filePath(QStringLiteral("oxel-sim"));
        QProcess sim;
        sim.start(QStringLiteral(OXEL_SIM), {QStringLiteral("--link"), mapped, QStringLiteral("--exit"),
                                             QStringLiteral("12:34.56|   117")});
        QVERIFY(sim.waitForStarted());
        QTRY_VERIFY(QFileInfo(mapped).isSymLink());
        f.map(1, mapped);

        // The simulator sends once the port is open, then leaves.
        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());
        QTRY_COMPARE(f.board[cellId(11)].caption, QStringLiteral("7"));
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("1"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral(":"));
        QCOMPARE(f.board[separatorId(3)].caption, QStringLiteral("."));
        QCOMPARE(f.board[cellId(8)].caption, QStringLiteral(" "));
        QTRY_VERIFY(!f.decoder.inFrame());

        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), SerialLink::ComportError, 10000);
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished());
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(mapped));
    }

    void restartedSimulatorIsFoundAgain()
    {
        // Restarting the simulator by hand: the new one is up before the old
        // one has gone, and the old one's exit must not take the link along.
        Fixture f;
        const QString mapped = f.dir.filePath(QStringLiteral("oxel-sim"));
        auto start = [&](QProcess &sim) {
            sim.start(QStringLiteral(OXEL_SIM), {QStringLiteral("--link"), mapped, QStringLiteral("--demo")});
            if (!sim.waitForStarted() || !sim.waitForReadyRead(10000))
                return QString();
            return QString::fromLocal8Bit(sim.readLine()).trimmed();
        };
        QProcess older;
        const QString olderPath = start(older);
        QVERIFY(!olderPath.isEmpty());
        f.map(1, mapped);
        f.link.selectPort(1);
        QCOMPARE(f.link.statusText(), QString());
        QTRY_VERIFY(f.board.frameCount() > 0);

        QProcess newer;
        const QString newerPath = start(newer);
        QVERIFY(!newerPath.isEmpty());
        QCOMPARE(QFileInfo(mapped).symLinkTarget(), newerPath);
        QSignalSpy status(&f.link, &SerialLink::statusChanged);
        older.terminate();
        QVERIFY(older.waitForFinished());
        QCOMPARE(QFileInfo(mapped).symLinkTarget(), newerPath);

        QTRY_VERIFY(status.contains({SerialLink::ComportError}));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 10000);
        const quint64 frames = f.board.frameCount();
        QTRY_VERIFY(f.board.frameCount() > frames);

        newer.terminate();
        QVERIFY(newer.waitForFinished());
        QVERIFY(!QFileInfo(mapped).isSymLink());
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("OxelPCD.ini")});
    }

    void lineSettingsText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the device's") << QStringLiteral("19200,N,8,1") << true;
        QTest::newRow("other valid") << QStringLiteral("9600,e,7,2") << true;
        QTest::newRow("blanks, 1.5 stop bits") << QStringLiteral(" 4800 , o , 5 , 1.5 ") << true;
        QTest::newRow("trailing comma") << QStringLiteral("19200,N,8,1,") << false;
        QTest::newRow("negative baud") << QStringLiteral("-19200,N,8,1") << false;
        QTest::newRow("baud too large") << QStringLiteral("99999999999,N,8,1") << false;
        QTest::newRow("no baud") << QStringLiteral(",N,8,1") << false;
        QTest::newRow("parity") << QStringLiteral("19200,X,8,1") << false;
        QTest::newRow("data bits") << QStringLiteral("19200,N,9,1") << false;
        QTest::newRow("stop bits") << QStringLiteral("19200,N,8,3") << false;
        QTest::newRow("short") << QStringLiteral("19200,N,8") << false;
    }

    void lineSettingsText()
    {
        QFETCH(QString, settings);
        QFETCH(bool, accepted);
        const QByteArray text = settings.toLatin1();
        const std::optional<LineSettings> read =
            parseLineSettings(std::string_view(text.constData(), text.size()));
        QCOMPARE(read.has_value(), accepted);
        if (!read)
            return;
        // Read back as it was written, and taken by a real port.
        QCOMPARE(formatLineSettings(*read), settings.toUpper().remove(u' '));
        Fixture f;
        QVERIFY(f.port.setSettings(*read));
        if (settings == QLatin1String("19200,N,8,1")) {
            QCOMPARE(*read, SerialLink::DeviceLineSettings);
            QCOMPARE(f.port.port().baudRate(), 19200);
            QCOMPARE(f.port.port().parity(), QSerialPort::NoParity);
            QCOMPARE(f.port.port().dataBits(), QSerialPort::Data8);
            QCOMPARE(f.port.port().stopBits(), QSerialPort::OneStop);
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialLinkPty)
#include "tst_seriallink_pty.moc"
