// A recording made while frames arrive over the network, replayed by the
// simulator to a fresh program's link, over the network or on a
// pseudo-terminal: the same bytes arrive, the board ends the same, and the
// replay keeps the recording's timing (here at twice the speed).

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/core/mappedport.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/tcpportadapter.h"
#include "record/linerecorder.h"
#include "record/recordingformat.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace oxel;

namespace {

// One program's link and decoder, with a recorder on the port's tap.
struct Receiver
{
    // Members are built in this order and destroyed in reverse: the folder must exist before
    // settingsPath is taken from it, and it goes last, with its settings and recording. A
    // recording's path is therefore good only while its Receiver lives.
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
    // Reads the settings file anew on a call, so an entry written by map() after construction is
    // still found.
    MappedPort::EntryReader entries = [this] { return portEntries(store()); };
    QSerialPortAdapter serial{[this] { return mapPortsNow(store()); }};
    TcpPortAdapter network{entries};
    MappedPort port{serial, network, entries};
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{port, decoder};
    LineRecorder recorder;

    Receiver() { port.setTap(&recorder); }
    // The recorder is the last member and so is destroyed first, while the port still exists.
    // Clearing the tap here keeps the port from holding a pointer to a dead recorder.
    ~Receiver() { port.setTap(nullptr); }

    QSettingsStore store() const
    {
        return QSettingsStore(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
    }
    // Stores the entry under "Ports/1" for port 1. The local QSettings writes its change out when
    // it goes, so call this before the link selects the port.
    void map(int portNumber, const QString &entry)
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/%1").arg(portNumber), entry);
    }
    bool startRecording() { return recorder.start(dir.filePath(LineRecorder::FolderName)); }
};

// The simulator serving on a port or a pseudo-terminal of its own; what it
// prints first is where to find it.
bool startSim(QProcess &sim, const QStringList &arguments, QString &where)
{
    sim.start(QStringLiteral(OXEL_SIM), arguments);
    if (!sim.waitForStarted())
        return false;
    // Waits up to 100 times 100 ms, about ten seconds. Some output may arrive without its line
    // end, so the loop asks for a full line and not just for data.
    for (int i = 0; i < 100 && !sim.canReadLine(); ++i)
        sim.waitForReadyRead(100);
    where = QString::fromLocal8Bit(sim.readLine().trimmed());
    // An empty line counts as a failed start; so does a simulator that printed nothing in time.
    return !where.isEmpty();
}

// Gives no chunks when the file can't be opened. A parse error is only logged, so callers must
// judge the result by its contents.
std::vector<recording::Chunk> readRecording(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    std::vector<recording::Chunk> chunks;
    std::string error;
    if (!recording::parse(std::string_view(text.constData(), size_t(text.size())), chunks, error))
        qWarning("%s: %s", qPrintable(path), error.c_str());
    return chunks;
}

// Drops times and chunk borders: the same bytes may be read in different portions on the two runs,
// and only their order and values are to match.
QByteArray joined(const std::vector<recording::Chunk> &chunks)
{
    QByteArray all;
    for (const recording::Chunk &c : chunks)
        all.append(reinterpret_cast<const char *>(c.bytes.data()), qsizetype(c.bytes.size()));
    return all;
}

// One text for a cell, holding its caption, its separator and its left edge: "1", ":" and 240 give
// "1:@240". Comparing the lists finds a wrong digit as well as a shifted one.
QStringList cells(const Board &board)
{
    QStringList out;
    for (int i = 0; i < Board::Cells; ++i)
        out << QStringLiteral("%1%2@%3")
                   .arg(board[cellId(i)].caption, board[separatorId(i)].caption)
                   .arg(board[cellId(i)].left);
    return out;
}

} // namespace

class TestRecordReplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replayGivesTheSameBoardAndBytes_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("over the network") << true;
        QTest::newRow("on a pseudo-terminal") << false;
    }

    void replayGivesTheSameBoardAndBytes()
    {
        QFETCH(bool, network);

        // The original: frames with gaps between them, recorded as they come.
        Receiver original;
        QProcess device;
        QString port;
        // Four texts with 150 ms between them make three gaps, the 450 ms that the timing check at
        // the end counts on.
        QVERIFY(startSim(device,
                         {"--listen", "0", "--exit", "--gap", "150", "12:34.56|   117",
                          " 1:02.50|    42|  9.99|     7", "   7.25|  1234", "00.00:00"},
                         port));
        original.map(1, QStringLiteral("tcp://127.0.0.1:") + port);
        // Recording starts before the port is selected, so the first bytes are not missed.
        QVERIFY(original.startRecording());
        original.link.selectPort(1);
        // The simulator leaves a second after its last byte.
        QTRY_COMPARE_WITH_TIMEOUT(original.link.statusText(), SerialLink::ComportError, 20000);
        original.recorder.stop();
        const std::vector<recording::Chunk> recorded = readRecording(original.recorder.filePath());
        // Also catches a file that could not be opened, and keeps front() and back() below from
        // being called on an empty vector.
        QVERIFY(!recorded.empty());
        // The 0 comes from the last text, "00.00:00". The 4 ends "1234" in the text before it, so
        // the last frame has left the second line standing.
        QCOMPARE(original.board[cellId(0)].caption, QStringLiteral("0"));
        QCOMPARE(original.board[cellId(11)].caption, QStringLiteral("4"));

        // The replay, to a program that has seen nothing yet.
        Receiver replayed;
        QProcess replayer;
        const QString link = replayed.dir.filePath(QStringLiteral("timing-device"));
        QStringList arguments{"--replay", original.recorder.filePath(), "--speed", "2", "--exit"};
        arguments << (network ? QStringList{"--listen", "0"} : QStringList{"--link", link});
        QString where;
        // On a pseudo-terminal the printed line only tells that the simulator is ready; the entry
        // below uses the link path chosen above.
        QVERIFY(startSim(replayer, arguments, where));
        replayed.map(2, network ? QStringLiteral("tcp://127.0.0.1:") + where : link);
        QVERIFY(replayed.startRecording());
        replayed.link.selectPort(2);
        // An empty status shows that the port did open. Without this check a failed opening could
        // pass for the simulator's departure in the wait below.
        QCOMPARE(replayed.link.statusText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(replayed.link.statusText(), SerialLink::ComportError, 20000);
        replayed.recorder.stop();
        // waitForFinished() returns false for a process that has already ended, so the state is
        // asked first.
        QVERIFY(replayer.state() == QProcess::NotRunning || replayer.waitForFinished());
        QCOMPARE(replayer.exitCode(), 0);

        const std::vector<recording::Chunk> again = readRecording(replayed.recorder.filePath());
        QCOMPARE(joined(again), joined(recorded));
        QCOMPARE(cells(replayed.board), cells(original.board));
        // Both decoders must also stop at the same point, inside a frame or outside one.
        QCOMPARE(replayed.decoder.inFrame(), original.decoder.inFrame());

        // Twice as fast, never faster: the 450 ms of gaps take at least 225 ms.
        const long long span = recorded.back().micros - recorded.front().micros;
        const long long replaySpan = again.back().micros - again.front().micros;
        QVERIFY(span >= 450000);
        // Leaves a tenth for jitter: a span of 450000 us needs a replay of at least 202500 us.
        // There is no upper limit, so a slow machine does not fail the test.
        QVERIFY2(replaySpan * 2 >= span * 9 / 10,
                 qPrintable(QStringLiteral("%1 us replayed in %2 us").arg(span).arg(replaySpan)));
    }

    void simulatorRefusesWhatIsNoRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Default.cfg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Data01]255000000\r\n");
        file.close();
        QProcess sim;
        sim.start(QStringLiteral(OXEL_SIM), {"--replay", path, "--listen", "0"});
        // The simulator has to end by itself here, although it was also told to listen.
        QVERIFY(sim.waitForFinished());
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().contains("line 1: not a recording"));
    }
};

// Sockets and processes need only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestRecordReplay)
#include "tst_recordreplay.moc"
