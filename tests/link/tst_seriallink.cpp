// The serial link against a scripted port: the order and guarding of the
// opening steps, event handling, the retries of a failed opening and the
// search for a vanished device. The
// real QSerialPort on a pseudo-terminal is in tst_seriallink_pty.cpp.

#include "board/board.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "link/seriallink.h"
#include "platform/seams/serialportseam.h"
#include "support/bytes.h"
#include "support/logcapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace oxel;
using oxel::testing::bytes;
using oxel::testing::LogCapture;

namespace {

// Records every operation; the operation named in `failing` reports failure.
class ScriptedPort : public SerialPortSeam
{
public:
    // Asking whether the port is open is recorded too.
    mutable QStringList calls;
    // Compared with the first word of each recorded call. Left empty it matches none, so every
    // step succeeds. Tests change it midway to let a later opening through.
    QString failing;
    // Starts out open, so the first choice of a port has something to close and the full list of
    // steps applies.
    bool opened = true;
    bool reopenSucceeds = false;
    int reopens = 0;
    int descriptions = 0;
    QByteArray waiting;
    // Returned by errorText(). A later success does not reset it, and some tests set it directly
    // to play the system's error text.
    QString lastFailure;

    // Records the call before deciding its outcome, so a failing step still shows up in `calls`.
    // Only the first word is compared: "setSettings 19200,N,8,1" fails when `failing` is
    // "setSettings", whatever its arguments.
    bool step(const QString &call)
    {
        calls << call;
        if (call.section(QLatin1Char(' '), 0, 0) != failing)
            return true;
        lastFailure = QStringLiteral("scripted failure of ") + failing;
        return false;
    }

    bool isOpen() const override
    {
        calls << QStringLiteral("isOpen");
        return opened;
    }
    bool close() override
    {
        // The port counts as closed even when the close is scripted to report failure.
        opened = false;
        return step(QStringLiteral("close"));
    }
    // Has no result to return, so the outcome of step() is dropped and naming cannot report a
    // failure.
    void setPortName(int n) override { step(QStringLiteral("setPortName %1").arg(n)); }
    bool clear() override
    {
        waiting.clear();
        return step(QStringLiteral("clear"));
    }
    bool setSettings(const LineSettings &s) override
    {
        return step(QStringLiteral("setSettings ") + formatLineSettings(s));
    }
    bool open() override
    {
        // Whether the port is open follows the outcome, so a scripted failure leaves it closed and
        // later isOpen() calls say so.
        opened = step(QStringLiteral("open"));
        return opened;
    }
    bool reopen() override
    {
        // Counted here but not added to `calls`. This lets tests tell a reopening of the lost
        // device from a full opening, which records "open".
        ++reopens;
        if (!reopenSucceeds)
            lastFailure = QStringLiteral("still unplugged");
        opened = reopenSucceeds;
        return reopenSucceeds;
    }
    QString errorText() const override { return lastFailure; }
    QStringList describePorts() override
    {
        ++descriptions;
        QStringList tips;
        // The list has no entry for "off": index 0 holds port 1, one place off from the link's own
        // entry numbers.
        for (int n = 1; n <= 16; ++n)
            tips << QStringLiteral("device of %1").arg(n);
        return tips;
    }

    qint64 bytesWaiting() override { return waiting.size(); }
    int readByte() override
    {
        if (waiting.isEmpty())
            return -1;
        // The conversion to quint8 keeps bytes above 127 positive. Where char is signed, 239 would
        // otherwise come out as -17, and 255 as the -1 that means nothing is waiting.
        const int byte = quint8(waiting.front());
        waiting.remove(0, 1);
        return byte;
    }

    void raise(Event event, const QByteArray &bytes = {})
    {
        // The bytes must be queued before the listeners are told, because the link reads them
        // during the notification. Tests can therefore check the board right after raise() without
        // running the event loop.
        waiting += bytes;
        notify(event);
    }
};

// The order of the members matters: the decoder is built on the board and the lamp, and the link
// on the port and the decoder. Destruction runs backwards, so the link goes before the port it
// listens to.
struct Fixture
{
    ScriptedPort port;
    Board board;
    Lamp lamp;
    FrameDecoder decoder{board, lamp};
    SerialLink link{port, decoder};
};

// What choosing port 3 records on a port that is open beforehand. The comparison is exact, so an
// extra isOpen() or a changed order fails the test too.
const QStringList OpeningSteps{
    QStringLiteral("isOpen"),
    QStringLiteral("close"),
    QStringLiteral("setPortName 3"),
    QStringLiteral("clear"),
    QStringLiteral("setSettings 19200,N,8,1"),
    QStringLiteral("open"),
};
// The steps that can fail; asking and naming cannot.
const QStringList FallibleSteps{
    QStringLiteral("close"),
    QStringLiteral("clear"),
    QStringLiteral("setSettings"),
    QStringLiteral("open"),
};

} // namespace

// Each test that needs a link builds its own Fixture, so no state carries over. Choices and raised
// events take effect at once, while retries need a running event loop, which the QTRY macros and
// qWait() provide.
class TestSerialLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portListEntries()
    {
        const QStringList expected{"off", "1",  "2",  "3",  "4",  "5",  "6",  "7", "8",
                                   "9",   "10", "11", "12", "13", "14", "15", "16"};
        // The index in this list is the number passed to selectPort(): 0 is "off" and 16 is the
        // last port.
        QCOMPARE(SerialLink::portListEntries(), expected);
    }

    void everyStepRunsWhenOneFails_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("status");
        // The empty name matches no step, and the empty status is what the link shows when all
        // went well.
        QTest::newRow("none fails") << QString() << QString();
        for (const QString &op : FallibleSteps)
            QTest::newRow(qPrintable(op)) << op << SerialLink::ComportError;
    }

    void everyStepRunsWhenOneFails()
    {
        QFETCH(QString, failing);
        QFETCH(QString, status);
        Fixture f;
        f.port.failing = failing;
        QSignalSpy statusSpy(&f.link, &SerialLink::statusChanged);
        // Must exist before the port is chosen, since the warnings are logged during selectPort()
        // itself.
        const LogCapture log({QStringLiteral("oxel.link")});

        f.link.selectPort(3);

        // The status only says that something failed; the log says what and why.
        const QStringList why =
            failing.isEmpty()
                ? QStringList{}
                : QStringList{QStringLiteral("port 3: %1 failed: scripted failure of %1").arg(failing)};
        // Both places in the pattern take the same word: for "open" the text is "port 3: open
        // failed: scripted failure of open". The whole list is compared, so a second warning would
        // fail as well.
        QCOMPARE(log.texts(QtWarningMsg, QStringLiteral("oxel.link")), why);

        QCOMPARE(f.link.portIndex(), 3);
        QCOMPARE(f.port.calls, OpeningSteps);
        QCOMPARE(f.link.statusText(), status);
        // The status is empty from the start, so an opening without failure changes nothing and
        // sends no signal.
        QCOMPARE(statusSpy.size(), status.isEmpty() ? 0 : 1);
        // A port that did not open is tried again; one that opened is left alone.
        QCOMPARE(f.link.reconnecting(), failing == QLatin1String("open"));
    }

    void portThatIsClosedIsNotClosedAgain()
    {
        Fixture f;
        f.port.opened = false;
        f.link.selectPort(3);
        QVERIFY(!f.port.calls.contains(QStringLiteral("close")));
        // Five of the six steps remain: the question whether the port is open is still asked, and
        // just the close drops out.
        QCOMPARE(f.port.calls.size(), OpeningSteps.size() - 1);
    }

    void offClosesAndClearsTheStatus()
    {
        Fixture f;
        f.port.failing = QStringLiteral("open");
        f.link.selectPort(3);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);

        // The failed opening left the port closed. It is set open again so that choosing "off" has
        // something to close.
        f.port.opened = true;
        f.port.calls.clear();
        // Created after the failed opening, so the one signal counted below is the clearing of the
        // status.
        QSignalSpy statusSpy(&f.link, &SerialLink::statusChanged);
        f.link.selectPort(0);

        QCOMPARE(f.port.calls, (QStringList{"isOpen", "close"}));
        QCOMPARE(f.link.statusText(), QString());
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(statusSpy.at(0).at(0).toString(), QString());
        QCOMPARE(f.link.portIndex(), 0);
    }

    void everyEventKindDrainsThePort()
    {
        Fixture f;
        f.link.selectPort(1);
        // One frame spread over three events: 2 begins it and 3 ends it. The 159 before '2' puts
        // the colon at separator 1, the place of the character that follows it. The frame must
        // survive the gaps between events.
        f.port.raise(SerialPortSeam::Event::Received, bytes({2, '1'}));
        f.port.raise(SerialPortSeam::Event::LineChanged, bytes({159, '2'}));
        f.port.raise(SerialPortSeam::Event::Error, bytes({'3', 3}));

        QCOMPARE(f.port.waiting.size(), 0);
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("1"));
        QCOMPARE(f.board[cellId(1)].caption, QStringLiteral("2"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral(":"));
        QCOMPARE(f.board[cellId(2)].caption, QStringLiteral("3"));
        QVERIFY(!f.decoder.inFrame());
        // An error alone is no reason to change the status.
        QCOMPARE(f.link.statusText(), QString());
    }

    void vanishedDeviceIsLookedForUntilItIsBack()
    {
        Fixture f;
        const LogCapture log({QStringLiteral("oxel.link")});
        f.link.selectPort(2);
        // The frame is cut on purpose after 239, which leaves a separator waiting for a next
        // character that does not come.
        f.port.raise(SerialPortSeam::Event::Received, bytes({2, '4', 239}));
        f.port.opened = false;
        f.port.lastFailure = QStringLiteral("unplugged");
        f.port.raise(SerialPortSeam::Event::DeviceGone);

        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(f.link.reconnecting());
        QCOMPARE(log.texts(QtWarningMsg, QStringLiteral("oxel.link")),
                 QStringList{QStringLiteral("port 2: the device has gone: unplugged")});

        // The search runs on a timer, so the test has to let the event loop turn until the first
        // look has happened.
        QTRY_VERIFY(f.port.reopens >= 1);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        // Each failed look says why, at debug level only.
        QVERIFY(log.texts(QtDebugMsg, QStringLiteral("oxel.link"))
                    .contains(QStringLiteral("port 2: still away: still unplugged")));
        f.port.reopenSucceeds = true;
        QTRY_COMPARE(f.link.statusText(), QString());
        QVERIFY(!f.link.reconnecting());
        // Taken after the device is back, as the baseline for the check that the search has
        // stopped.
        const int reopens = f.port.reopens;

        // The cut frame is forgotten, its "4" stays on the board, and the
        // first frame after the reconnect starts at the first cell.
        QVERIFY(!f.decoder.inFrame());
        QCOMPARE(f.decoder.cellCursor(), 0);
        // Had the 239 from the cut frame been kept, a point would turn up in the first frame after
        // the reconnect.
        QCOMPARE(f.decoder.pendingSeparator(), Separator::Blank);
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("4"));
        // The '5' and the first 3 belong to the lost frame's tail. They arrive outside a frame and
        // must leave the board alone, so '6' and not '5' replaces the old "4".
        f.port.raise(SerialPortSeam::Event::Received, bytes({'5', 3, 2, '6', '7', 3}));
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("6"));
        QCOMPARE(f.board[cellId(1)].caption, QStringLiteral("7"));
        QCOMPARE(f.board[separatorId(1)].caption, QStringLiteral(" "));

        // Once back it is not opened again behind the operator's back.
        QTest::qWait(3 * SerialLink::ReconnectIntervalMs / 2);
        QCOMPARE(f.port.reopens, reopens);
    }

    void choiceWhileTheDeviceIsAway_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("openFails");
        // The value expected from reconnecting() right after the choice. Rows with true go on to
        // the second half of the test.
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("status");
        QTest::newRow("same entry, still away") << 2 << true << true << SerialLink::ComportError;
        QTest::newRow("same entry, opens") << 2 << false << false << QString();
        // The new entry is tried again in its own right, by its opening.
        QTest::newRow("another entry, fails") << 3 << true << true << SerialLink::ComportError;
        QTest::newRow("another entry, opens") << 3 << false << false << QString();
        QTest::newRow("off") << 0 << false << false << QString();
    }

    void choiceWhileTheDeviceIsAway()
    {
        QFETCH(int, index);
        QFETCH(bool, openFails);
        QFETCH(bool, searching);
        QFETCH(QString, status);
        Fixture f;
        f.link.selectPort(2);
        f.port.opened = false;
        f.port.raise(SerialPortSeam::Event::DeviceGone);
        QVERIFY(f.link.reconnecting());

        f.port.failing = openFails ? QStringLiteral("open") : QString();
        f.link.selectPort(index);
        QCOMPARE(f.link.reconnecting(), searching);
        QCOMPARE(f.link.statusText(), status);
        if (!searching)
            return;

        // Plugged back in: found without another click. The vanished device
        // is looked for where it is now; another entry is opened afresh.
        f.port.calls.clear();
        // Both ways back are made to work for either entry, so the recorded calls show which one
        // the link took: reopen() for entry 2, a full opening for entry 3.
        f.port.reopenSucceeds = true;
        f.port.failing.clear();
        QTRY_COMPARE(f.link.statusText(), QString());
        QCOMPARE(f.port.calls.contains(QStringLiteral("open")), index != 2);
        QVERIFY(f.port.opened);
        QVERIFY(!f.link.reconnecting());
    }

    void failedOpeningIsTriedAgainUntilItOpens()
    {
        // Missing, busy or refused alike: the port's error text says which.
        const QString failing = QStringLiteral("open");
        Fixture f;
        f.port.failing = failing;
        const LogCapture log({QStringLiteral("oxel.link")});
        QSignalSpy statusSpy(&f.link, &SerialLink::statusChanged);
        f.link.selectPort(4);
        // Some ports report their failure as an event as well.
        f.port.raise(SerialPortSeam::Event::DeviceGone);
        QCOMPARE(f.link.statusText(), SerialLink::ComportError);
        QVERIFY(f.link.reconnecting());

        // Counts openings by their naming step, which each full opening records once.
        const auto tries = [&] { return f.port.calls.count(QStringLiteral("setPortName 4")); };
        // Three means the first opening and two retries, which is why at least two debug messages
        // are expected below.
        QTRY_VERIFY_WITH_TIMEOUT(tries() >= 3, 5 * SerialLink::ReconnectIntervalMs);
        // The whole opening again, the number looked up afresh; the status
        // never flickers, and only the first failure is a warning.
        QCOMPARE(f.port.reopens, 0);
        QCOMPARE(statusSpy.size(), 1);
        const QString why = QStringLiteral("port 4: %1 failed: scripted failure of %1").arg(failing);
        QCOMPARE(log.texts(QtWarningMsg, QStringLiteral("oxel.link")).count(why), 1);
        QVERIFY(log.texts(QtDebugMsg, QStringLiteral("oxel.link")).count(why) >= 2);

        f.port.failing.clear();
        QTRY_COMPARE(f.link.statusText(), QString());
        QVERIFY(f.port.opened);
        QVERIFY(!f.link.reconnecting());
        // Counted once the port is open; the number must stand still over the next one and a half
        // intervals.
        const qsizetype opened = tries();
        QTest::qWait(3 * SerialLink::ReconnectIntervalMs / 2);
        QCOMPARE(tries(), opened);
        f.port.raise(SerialPortSeam::Event::Received, bytes({2, '9', 3}));
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("9"));
    }

    void anotherChoiceEndsTheRetries()
    {
        Fixture f;
        f.port.failing = QStringLiteral("open");
        f.link.selectPort(4);
        QVERIFY(f.link.reconnecting());
        f.link.selectPort(0);
        QVERIFY(!f.link.reconnecting());
        QCOMPARE(f.link.statusText(), QString());
        f.port.calls.clear();
        QTest::qWait(3 * SerialLink::ReconnectIntervalMs / 2);
        // Not even isOpen() was asked, so the retry timer has stopped rather than firing and
        // finding nothing to do.
        QCOMPARE(f.port.calls, QStringList());
    }

    void severalListenersHearEveryEvent()
    {
        Fixture f;
        f.link.selectPort(1);
        QList<SerialPortSeam::Event> heard;
        const auto tap = f.port.addEventListener([&](SerialPortSeam::Event e) { heard << e; });
        // One that stops listening while it is told does not stop the others.
        SerialPortSeam::ListenerId once = 0;
        int onceCalls = 0;
        once = f.port.addEventListener([&](SerialPortSeam::Event) {
            ++onceCalls;
            f.port.removeEventListener(once);
        });

        f.port.raise(SerialPortSeam::Event::Received, bytes({2, '7', 3}));
        // A second event shows that the listener which removed itself stays removed, while the tap
        // still hears both.
        f.port.raise(SerialPortSeam::Event::Error);
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("7"));
        QCOMPARE(heard, (QList{SerialPortSeam::Event::Received, SerialPortSeam::Event::Error}));
        QCOMPARE(onceCalls, 1);

        f.port.removeEventListener(tap);
        // With the tap removed its list stays at two, yet the link goes on decoding: the new frame
        // replaces "7" by "8".
        f.port.raise(SerialPortSeam::Event::Received, bytes({2, '8', 3}));
        QCOMPARE(heard.size(), 2);
        QCOMPARE(f.board[cellId(0)].caption, QStringLiteral("8"));
    }

    void toolTipsNameTheDevice()
    {
        Fixture f;
        const QStringList tips = f.link.entryToolTips();
        // One tip for each of the 17 entries. The port describes 16 devices, so the link has to
        // supply the tip for "off" itself and shift the rest by one.
        QCOMPARE(tips.size(), SerialLink::portListEntries().size());
        QVERIFY(!tips[0].isEmpty());
        QCOMPARE(tips[1], QStringLiteral("device of 1"));
        QCOMPARE(tips[16], QStringLiteral("device of 16"));
        // One look at the system for the whole list.
        QCOMPARE(f.port.descriptions, 1);
    }
};

// Runs the tests under a QCoreApplication, which gives the retry timers an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
