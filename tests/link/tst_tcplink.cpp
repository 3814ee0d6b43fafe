// A port number mapped to a network address, on real sockets over loopback:
// the program's link reads a serial device server (a QTcpServer of the test,
// or the simulator's --listen) exactly as it reads a serial device; and a
// flood on either, read in bounded steps.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/core/mappedport.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/tcpkeepalive.h"
#include "platform/core/tcpportadapter.h"
#include "support/bytes.h"
#include "support/pseudoterminal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

using namespace oxel;
using oxel::testing::bytes;

namespace {

// The program's port as it builds it, with the "Ports" entries in a settings
// file of the test's own.
struct Fixture
{
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
    MappedPort::EntryReader entries = [this] {
        const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
        return portEntries(store);
    };
    QSerialPortAdapter serial{[this] {
        const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
        return mapPortsNow(store);
    }};
    TcpPortAdapter network{entries};
    MappedPort port{serial, network, entries};
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{port, decoder};

    void map(int portNumber, const QString &entry)
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/%1").arg(portNumber), entry);
    }
    QString toolTip(int portNumber) const { return link.entryToolTips().value(portNumber); }
};

// A device server of the test's own on a free loopback port.
struct Server
{
    QTcpServer server;
    QPointer<QTcpSocket> client;

    Server()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server,
                         [this] { client = server.nextPendingConnection(); });
    }
    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    QString entry() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort()); }
    bool send(const QByteArray &data)
    {
        return client && client->write(data) == data.size() && client->flush();
    }
    // The server is switched off: the connection and the listening port go.
    void stop()
    {
        if (client)
            client->abort();
        server.close();
    }
};

// A loopback port that nobody listens on: connections to it are refused.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

int socketOption(qintptr fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(int(fd), level, name, &value, &length) != 0)
        return -1;
    return value;
}

// Every byte the port hands the decoder, and the most that was waiting in
// the process at any one of them.
struct Collector final : ByteTap
{
    SerialPortSeam &port;
    QByteArray bytes;
    qint64 mostWaiting = 0;

    explicit Collector(SerialPortSeam &p)
        : port(p)
    {
    }
    void tapped(std::chrono::steady_clock::time_point, quint8 byte) override
    {
        // Before this byte was taken it was waiting as well.
        mostWaiting = std::max(mostWaiting, port.bytesWaiting() + 1);
        bytes.append(char(byte));
    }
};

// Far more than the port holds at once, every byte value, no two runs alike.
QByteArray flood()
{
    QByteArray bytes(40 * SerialPortSeam::ReadBufferBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

} // namespace

class TestTcpLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void simulatorFramesReachTheBoard()
    {
        QProcess sim;
        sim.start(QStringLiteral(OXEL_SIM), {QStringLiteral("--listen"), QStringLiteral("0"),
                                             QStringLiteral("--exit"), QStringLiteral("12:34.56|   117")});
        QVERIFY(sim.waitForStarted());
        QTRY_VERIFY(sim.canReadLine());
        const int simPort = sim.readLine().trimmed().toInt();
        QVERIFY(simPort > 0);

        Fixture f;
        f.map(4, QStringLiteral("tcp://127.0.0.1:%1").arg(simPort));
        f.link.selectPort(4);
        QCOMPARE(f.link.statusText(), QString());
        QVERIFY(f.port.network());

        QTRY_COMPARE(f.board[cellId(11)].caption, QStringLiteral("7"));
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("1"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral(":"));
        QCOMPARE(f.board[separatorId(3)].caption, QStringLiteral("."));
        QTRY_VERIFY(!f.decoder.inFrame());
        QVERIFY(f.toolTip(4).contains(QStringLiteral("Netzwerkadresse 127.0.0.1:%1").arg(simPort)));
        QVERIFY(f.toolTip(4).endsWith(QStringLiteral("\nverbunden")));

        // The simulator leaves a second after its last byte: the server is gone.
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), SerialLink::ComportError, 10000);
        QVERIFY(f.link.reconnecting());
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished());
        QCOMPARE(sim.exitCode(), 0);
    }

    void serverStoppedThenBack()
    {
        Server server;
        QVERIFY(server.listen());
        const quint16 serverPort = server.server.serverPort();
        Fixture f;
        f.map(2, server.entry());
        f.link.selectPort(2);
        QTRY_VERIFY(server.client);
        QTRY_COMPARE(f.network.state(), TcpLinkPolicy::State::Connected);

        // A whole frame, then half of the next; what came before the
        // server went off is still read.
        QVERIFY(server.send(bytes({2, '1', 159, '2', '3', '4', 3, 2, '4', 239, '2'})));
        QTRY_COMPARE(f.decoder.cellCursor(), 2);
        QVERIFY(server.send(bytes({'9'})));
        server.stop();
        QTRY_COMPARE(f.link.statusText(), SerialLink::ComportError);
        QCOMPARE(f.board[cellId(2)].caption, QStringLiteral("9"));
        QVERIFY(!f.decoder.inFrame());
        QVERIFY(f.link.reconnecting());
        QVERIFY(f.toolTip(2).endsWith(QStringLiteral("nicht verbunden; neuer Versuch jede Sekunde")));

        // While it stays away, the attempts fail quietly: one error, no flicker.
        QSignalSpy status(&f.link, &SerialLink::statusChanged);
        QTest::qWait(2 * SerialLink::ReconnectIntervalMs + 500);
        QCOMPARE(status.size(), 0);

        QVERIFY(server.listen(serverPort));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), QString(), 2 * SerialLink::ReconnectIntervalMs);
        QVERIFY(!f.link.reconnecting());
        QTRY_VERIFY(server.client);

        // The cut frame is forgotten: the next frame starts at the first
        // cell and the board shows exactly that frame.
        QVERIFY(server.send(bytes({2, '5', '6', 239, '7', '8', 3})));
        QTRY_COMPARE(f.board[cellId(3)].caption, QStringLiteral("8"));
        QVERIFY(!f.decoder.inFrame());
        QString line;
        for (int i = 0; i < 4; ++i)
            line += f.board[cellId(i)].caption + f.board[separatorId(i)].caption;
        QCOMPARE(line, QStringLiteral("5 6 7.8 "));
    }

    void unreachableAddressNeverBlocks_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("retried");
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()) << true;
        QTest::newRow("refused, ipv6") << QStringLiteral("tcp://[::1]:%1").arg(closedPort()) << true;
        QTest::newRow("host unknown") << QStringLiteral("tcp://no-such-device-server.invalid:4001") << true;
        // A malformed address is like a device that does not exist.
        QTest::newRow("malformed") << QStringLiteral("tcp://127.0.0.1") << false;
    }

    void unreachableAddressNeverBlocks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, retried);
        Fixture f;
        f.map(9, entry);

        // The event loop keeps turning while the address is tried.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start();

        QElapsedTimer choosing;
        choosing.start();
        f.link.selectPort(9);
        QVERIFY2(choosing.elapsed() < 1000, "choosing the entry waited for the network");
        if (!retried) {
            // Told at once, and read again every second: a mended entry is taken.
            QCOMPARE(f.link.statusText(), SerialLink::ComportError);
            QVERIFY(f.link.reconnecting());
            f.map(9, QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()));
            QTRY_COMPARE_WITH_TIMEOUT(f.network.address().has_value(), true, 3000);
            return;
        }
        // The outcome comes later, from the event loop.
        QCOMPARE(f.link.statusText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), SerialLink::ComportError, 30000);
        QVERIFY(f.link.reconnecting());
        const int before = ticks;
        QTRY_VERIFY(ticks > before + 5);

        // Choosing the entry again keeps trying; "off" ends it.
        f.link.selectPort(9);
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), SerialLink::ComportError, 30000);
        f.link.selectPort(0);
        QCOMPARE(f.link.statusText(), QString());
        QVERIFY(!f.link.reconnecting());
        QCOMPARE(f.network.state(), TcpLinkPolicy::State::Closed);
    }

    void silentDeviceIsKeptAndProbed()
    {
        Server server;
        QVERIFY(server.listen());
        Fixture f;
        f.map(1, server.entry());
        f.link.selectPort(1);
        QTRY_COMPARE(f.network.state(), TcpLinkPolicy::State::Connected);

        const qintptr fd = f.network.socket().socketDescriptor();
        const KeepAliveTimes times;
        QCOMPARE(socketOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), times.idleSeconds);
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), times.intervalSeconds);
        QCOMPARE(socketOption(fd, IPPROTO_TCP, TCP_KEEPCNT), times.probes);

        // Longer than a dead link lasts: the device's stack answers the probes.
        QSignalSpy status(&f.link, &SerialLink::statusChanged);
        QTest::qWait((times.idleSeconds + times.intervalSeconds * times.probes + 1) * 1000);
        QCOMPARE(status.size(), 0);
        QCOMPARE(f.network.state(), TcpLinkPolicy::State::Connected);
        QVERIFY(server.send(bytes({2, '8', 3})));
        QTRY_COMPARE(f.board[cellId(0)].caption, QStringLiteral("8"));
    }

    void linkThatDiesWithoutACloseIsNoticed()
    {
        Server server;
        QVERIFY(server.listen());
        Fixture f;
        f.map(1, server.entry());
        f.link.selectPort(1);
        QTRY_VERIFY(server.client);
        QTRY_COMPARE(f.network.state(), TcpLinkPolicy::State::Connected);

        // The server's side forgets the connection without a word, as when
        // the far end loses power: nothing reaches the program, which never
        // sends; only its keep-alive probe finds out. Repair mode (root
        // only) makes closing the socket send nothing.
        const int on = 1;
        if (::setsockopt(int(server.client->socketDescriptor()), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) !=
            0)
            QSKIP(qPrintable(QStringLiteral("cannot drop a connection silently here (%1); run as root")
                                 .arg(QString::fromStdString(std::generic_category().message(errno)))));
        server.client->abort();

        const KeepAliveTimes times;
        QTRY_COMPARE_WITH_TIMEOUT(f.link.statusText(), SerialLink::ComportError,
                                  (times.idleSeconds + times.intervalSeconds * times.probes) * 1000 + 10000);
        QVERIFY(f.link.reconnecting());
    }

    void serialAndNetworkEntriesSideBySide()
    {
        oxel::testing::PseudoTerminal device;
        QVERIFY(device.ok());
        Server server;
        QVERIFY(server.listen());
        Fixture f;
        f.map(1, device.slavePath());
        f.map(2, server.entry());

        f.link.selectPort(1);
        QVERIFY(!f.port.network());
        QVERIFY(f.serial.port().isOpen());
        QVERIFY(device.send(bytes({2, 'A'})));
        QTRY_COMPARE(f.board[cellId(0)].caption, QStringLiteral("A"));
        QVERIFY(f.toolTip(1).startsWith(QStringLiteral("Anschluss 1: ") + device.slavePath()));
        QVERIFY(f.toolTip(2).endsWith(QStringLiteral("\nnicht verbunden")));

        // Another entry mid-frame: the decoder goes on with the network's bytes.
        f.link.selectPort(2);
        QVERIFY(f.port.network());
        QVERIFY(!f.serial.port().isOpen());
        QTRY_VERIFY(server.client);
        QVERIFY(server.send(bytes({'B', 3})));
        QTRY_VERIFY(!f.decoder.inFrame());
        QCOMPARE(f.board[cellId(1)].caption, QStringLiteral("B"));
        QVERIFY(f.toolTip(2).endsWith(QStringLiteral("\nverbunden")));

        f.link.selectPort(1);
        QCOMPARE(f.network.state(), TcpLinkPolicy::State::Closed);
        QTRY_VERIFY(!server.client || server.client->state() != QAbstractSocket::ConnectedState);
        QCOMPARE(f.link.statusText(), QString());
    }

    void floodIsReadInBoundedStepsAndArrivesWhole_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("device server") << true;
        QTest::newRow("serial device") << false;
    }

    void floodIsReadInBoundedStepsAndArrivesWhole()
    {
        QFETCH(bool, network);
        Fixture f;
        Collector collector(f.port);
        f.port.setTap(&collector);
        Server server;
        oxel::testing::PseudoTerminal device;
        QVERIFY(server.listen() && device.ok());
        f.map(6, network ? server.entry() : device.slavePath());
        f.link.selectPort(6);
        QCOMPARE(f.link.statusText(), QString());
        if (network) {
            QTRY_VERIFY(server.client && f.network.state() == TcpLinkPolicy::State::Connected);
            QCOMPARE(f.network.socket().readBufferSize(), SerialPortSeam::ReadBufferBytes);
        } else {
            QCOMPARE(f.serial.port().readBufferSize(), SerialPortSeam::ReadBufferBytes);
        }

        // The sender writes as fast as the line takes it; the terminal's
        // writer blocks while the line is full, so it writes from a thread.
        const QByteArray sent = flood();
        std::thread writer;
        if (network)
            QVERIFY(server.client->write(sent) == sent.size());
        else
            writer = std::thread([&device, &sent] { device.send(sent); });
        const auto join = qScopeGuard([&writer] {
            if (writer.joinable())
                writer.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(collector.bytes.size() >= sent.size(), 60000);
        // Nothing lost at the limit, nothing out of order, nothing beyond it in the process.
        QCOMPARE(collector.bytes.size(), sent.size());
        QVERIFY(collector.bytes == sent);
        QVERIFY2(collector.mostWaiting <= SerialPortSeam::ReadBufferBytes,
                 qPrintable(QString::number(collector.mostWaiting)));
        QVERIFY(collector.mostWaiting > 1);
    }
};

QTEST_GUILESS_MAIN(TestTcpLink)
#include "tst_tcplink.moc"
