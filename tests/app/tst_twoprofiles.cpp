// Two boards from one PC: two real oxel-display programs with two profiles,
// in one home, on a desktop of two screens (RandR monitors on a test's own
// X server, under openbox), each reading its own device (a pseudo-terminal).
// Each shows its own device's frames on its own screen with its own layout,
// names its profile in its windows' titles, keeps its own setup across a
// restart, and a second start of either profile brings that one's setup
// window forward and leaves the other alone.

#include "freeports.h"
#include "pseudoterminal.h"
#include "support/homeenvironment.h"
#include "xmonitors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using oxel::test::XMonitors;
using oxel::testing::PseudoTerminal;

namespace {

const QRect LeftScreen(0, 0, 1024, 768);
const QRect RightScreen(1024, 0, 1280, 720);

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The ids of the visible windows of a process.
QStringList windowsOf(qint64 pid)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--pid"), QString::number(pid)})
        .split(u'\n', Qt::SkipEmptyParts);
}

QRect geometryOf(const QString &window)
{
    // "WINDOW=…", "X=…", "Y=…", "WIDTH=…", "HEIGHT=…", "SCREEN=…"
    QRect rect;
    const QStringList lines = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                  .split(u'\n');
    for (const QString &line : lines) {
        const int value = line.section(u'=', 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            rect.moveLeft(value);
        else if (line.startsWith(QLatin1String("Y=")))
            rect.moveTop(value);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            rect.setWidth(value);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            rect.setHeight(value);
    }
    return rect;
}

QString nameOf(const QString &window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
}

// One profile: its device, its store in the shared home, its program.
class Board
{
public:
    Board(QString profile, const QString &home, const QString &screen, const QRect &geometry, quint16 webPort)
        : m_profile(std::move(profile))
        , m_home(home)
        , m_webPort(webPort)
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        store.setValue(QStringLiteral("Ports/1"), m_device.slavePath());
        store.setValue(QStringLiteral("Screen/Name"), screen);
        store.setValue(QStringLiteral("Screen/Geometry"), QStringLiteral("%1,%2,%3,%4")
                                                              .arg(geometry.x())
                                                              .arg(geometry.y())
                                                              .arg(geometry.width())
                                                              .arg(geometry.height()));
        store.setValue(QStringLiteral("Web/Enabled"), QStringLiteral("true"));
        store.setValue(QStringLiteral("Web/Port"), QString::number(m_webPort));
        m_frames.setInterval(100);
        QObject::connect(&m_frames, &QTimer::timeout, [this] { m_device.send(m_frame); });
    }
    ~Board() { stop(); }

    const QString &profile() const { return m_profile; }
    QString storeFile() const
    {
        return QStringLiteral("%1/.config/OxelPCD-%2/OxelPCD-%2.conf").arg(m_home, m_profile);
    }
    QProcess &process() { return *m_process; }
    const QString &said() const { return m_said; }

    // The device sends this frame over and over.
    void sendFrames(const QByteArray &frame)
    {
        m_frame = frame;
        m_frames.start();
    }

    void start(const QStringList &arguments)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment(m_home));
        m_process->start(QStringLiteral(OXEL_DISPLAY), QStringList{"--profile", m_profile} + arguments);
        QObject::connect(m_process.get(), &QProcess::readyReadStandardError,
                         [this] { m_said += QString::fromUtf8(m_process->readAllStandardError()); });
    }

    // Ends the program as a shutdown does; the setup is stored.
    bool stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (m_process->waitForFinished(10000))
            return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        m_process->kill();
        m_process->waitForFinished();
        return false;
    }

    // The board as the program's web output serves it.
    QJsonObject boardJson()
    {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/board.json").arg(m_webPort))));
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
            return {};
        QJsonObject board = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return board;
    }

    // The first characters of line 1, and the layout, as the program has them.
    QString shown()
    {
        const QJsonObject board = boardJson();
        if (board.isEmpty())
            return QStringLiteral("(no board)");
        QString text;
        for (const QJsonValue element : board.value(QLatin1String("elements")).toArray()) {
            const QJsonObject e = element.toObject();
            const QString id = e.value(QLatin1String("id")).toString();
            if (id >= QLatin1String("LabA0") && id <= QLatin1String("LabA3") && id.size() == 5)
                text += e.value(QLatin1String("text")).toString();
        }
        return QStringLiteral("%1 layout %2").arg(text).arg(board.value(QLatin1String("layout")).toInt(-1));
    }

    // The program's window as big as its screen, or an empty rectangle.
    QRect displayOn()
    {
        if (!m_process)
            return {};
        for (const QString &window : windowsOf(m_process->processId())) {
            const QRect geometry = geometryOf(window);
            if (geometry == LeftScreen || geometry == RightScreen)
                return geometry;
        }
        return {};
    }

    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = oxel::testing::environmentInHome(home);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("oxel.start.debug=true"));
        return env;
    }

private:
    QString m_profile;
    QString m_home;
    quint16 m_webPort;
    PseudoTerminal m_device;
    QByteArray m_frame;
    QTimer m_frames;
    std::unique_ptr<QProcess> m_process;
    QString m_said;
};

} // namespace

class TestTwoProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under tests/support/xsession.sh");
        QVERIFY(m_home.isValid());
        QVERIFY(m_monitors.set(QStringLiteral("Left"), LeftScreen, true));
        QVERIFY(m_monitors.set(QStringLiteral("Right"), RightScreen));
    }

    void twoBoardsFromOnePc()
    {
        // Two ports that differ: on one port the second board's page would answer for both.
        const QList<quint16> webPorts = oxel::testing::freePorts(2);
        QCOMPARE(webPorts.size(), 2);
        Board one(QStringLiteral("halle1"), m_home.path(), QStringLiteral("Left"), LeftScreen, webPorts[0]);
        Board two(QStringLiteral("halle2"), m_home.path(), QStringLiteral("Right"), RightScreen, webPorts[1]);
        one.sendFrames("\x02"
                       "4711\x03");
        two.sendFrames("\x02"
                       "0815\x03");

        // Both at once, as two autostart entries start them at login.
        one.start({"--port", "1", "--layout", "2", "--fullscreen"});
        two.start({"--port", "1", "--layout", "5", "--fullscreen"});
        QTRY_COMPARE_WITH_TIMEOUT(one.displayOn(), LeftScreen, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(two.displayOn(), RightScreen, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(one.shown(), QStringLiteral("4711 layout 1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(two.shown(), QStringLiteral("0815 layout 4"), 10000);

        // Every window names its profile.
        for (Board *board : {&one, &two}) {
            const QStringList windows = windowsOf(board->process().processId());
            QVERIFY(windows.size() >= 2);
            for (const QString &window : windows)
                QVERIFY2(nameOf(window).endsWith(QStringLiteral(" – ") + board->profile()),
                         qPrintable(nameOf(window)));
        }
        // Two numbers, one each, though both were chosen at the same moment.
        const int first = QSettings(one.storeFile(), QSettings::IniFormat).value("Profile/Number").toInt();
        const int second = QSettings(two.storeFile(), QSettings::IniFormat).value("Profile/Number").toInt();
        QCOMPARE(QSet<int>({first, second}), QSet<int>({1, 2}));

        // A second start of either profile reaches its own program.
        raiseBy(one, two);
        raiseBy(two, one);

        // A restart with no choices: each comes back with its own setup.
        QVERIFY(one.stop());
        QVERIFY(two.stop());
        QCOMPARE(QSettings(one.storeFile(), QSettings::IniFormat).value("Settings/data20").toString(),
                 QStringLiteral("011"));
        QCOMPARE(QSettings(two.storeFile(), QSettings::IniFormat).value("Settings/data20").toString(),
                 QStringLiteral("014"));
        one.sendFrames("\x02"
                       "1234\x03");
        two.sendFrames("\x02"
                       "5678\x03");
        two.start({"--fullscreen"});
        one.start({"--fullscreen"});
        QTRY_COMPARE_WITH_TIMEOUT(one.displayOn(), LeftScreen, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(two.displayOn(), RightScreen, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(one.shown(), QStringLiteral("1234 layout 1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(two.shown(), QStringLiteral("5678 layout 4"), 10000);
        QVERIFY(one.stop());
        QVERIFY(two.stop());
        // The factory profile's store was never made.
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf"))));
    }

private:
    // The other's setup window is active; a second start of `board`'s
    // profile makes `board`'s active and leaves the other's displays alone.
    void raiseBy(Board &board, Board &other)
    {
        const QString otherSetup = setupWindowOf(other);
        QVERIFY(!otherSetup.isEmpty());
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherSetup});
        QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}),
                                  otherSetup, 10000);
        const QRect otherDisplay = other.displayOn();

        QProcess second;
        second.setProcessEnvironment(Board::environment(m_home.path()));
        second.start(QStringLiteral(OXEL_DISPLAY), {QStringLiteral("--profile"), board.profile()});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("(Profil %1) läuft bereits").arg(board.profile())),
                 qPrintable(said));

        const QString setup = setupWindowOf(board);
        QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}), setup,
                                  10000);
        QCOMPARE(other.displayOn(), otherDisplay);
        QCOMPARE(other.process().state(), QProcess::Running);
    }

    static QString setupWindowOf(Board &board)
    {
        for (const QString &window : windowsOf(board.process().processId()))
            if (nameOf(window).startsWith(QLatin1String("Velorin")))
                return window;
        return {};
    }

    QTemporaryDir m_home;
    XMonitors m_monitors;
};

QTEST_GUILESS_MAIN(TestTwoProfiles)
#include "tst_twoprofiles.moc"
