// A second start while the program runs, with two real oxel-display
// programs in one home on a desktop of their own (Xvfb, openbox): the
// second hands its command line and folder to the first, which applies it
// as its own (a file by double click, a layout, a port, "Fullscreen"), and
// ends with 0; what the first cannot use is told on the second's standard
// error, which then ends with 1.

#include "settings/configfileformat.h"
#include "support/homeenvironment.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace oxel;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The program's visible windows as big as the whole screen.
int fullScreenWindows(qint64 pid)
{
    const QString screen = run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    const QString wanted = QStringLiteral("Geometry: ") + screen.section(u' ', 0, 0) + QLatin1Char('x') +
                           screen.section(u' ', 1, 1);
    int found = 0;
    for (const QString &id :
         run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(pid)})
             .split(u'\n', Qt::SkipEmptyParts))
        found += run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}).contains(wanted);
    return found;
}

// The home both starts share: their settings store and their socket.
class Home
{
public:
    Home()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")); }

    void prepare(QProcess &process, const QString &folder) const
    {
        QProcessEnvironment env = oxel::testing::environmentInHome(m_dir.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("oxel.start.debug=true"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.isEmpty() ? m_dir.path() : folder);
    }

private:
    QTemporaryDir m_dir;
};

struct Running
{
    QProcess process;
    QString said;
    bool says(const QString &text)
    {
        said += QString::fromUtf8(process.readAllStandardError());
        return said.contains(text);
    }
    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class TestSecondStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under tests/support/xsession.sh");
    }

    void secondStartsOptionsReachTheRunningProgram_data()
    {
        QTest::addColumn<QStringList>("arguments"); // of the second start, in the folder "share"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<int>("layout");      // the running program's, as it keeps it; -1: not looked at
        QTest::addColumn<bool>("fullscreen"); // the display shows afterwards
        QTest::newRow("nothing: the window comes forward")
            << QStringList{} << 0 << "sein Einstellungsfenster ist jetzt vorn" << -1 << false;
        QTest::newRow("a file by double click, from its own folder")
            << QStringList{"race.cfg"} << 0 << "übernommen" << 3 << false;
        QTest::newRow("a layout") << QStringList{"--layout", "5"} << 0 << "übernommen" << 4 << false;
        QTest::newRow("the desktop action, on a device not there yet")
            << QStringList{"--layout", "2", "--port", "1", "--fullscreen"} << 0 << "übernommen" << 1 << true;
        QTest::newRow("fullscreen without a port") << QStringList{"--layout", "2", "--fullscreen"} << 1
                                                   << "Sie haben keinen Com-Anschluß gewählt!" << 1 << false;
        QTest::newRow("unattended, a file not there and no port")
            << QStringList{"--unattended", "--load", "stick/race.cfg", "--fullscreen"} << 1
            << "stick/race.cfg: diese Datei gibt es nicht." << -1 << true;
    }

    void secondStartsOptionsReachTheRunningProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(int, layout);
        QFETCH(bool, fullscreen);

        Home home;
        {
            QSettings settings(home.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Ports/1"), home.path(QStringLiteral("ttyNotYet")));
        }
        const QString share = home.path(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(share));
        ConfigFileContent content;
        content.layoutIndex = 3;
        QFile file(QDir(share).filePath(QStringLiteral("race.cfg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(writeConfigFile(content));
        file.close();

        Running first;
        home.prepare(first.process, QString());
        first.process.start(QStringLiteral(OXEL_DISPLAY), {});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("waiting for later starts")), 60000);

        QProcess second;
        home.prepare(second, share);
        second.start(QStringLiteral(OXEL_DISPLAY), arguments);
        QVERIFY(second.waitForFinished(30000));
        const QString told = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(told.contains(says), qPrintable(told));
        QCOMPARE(second.exitCode(), exitCode);
        if (fullscreen)
            QTRY_COMPARE_WITH_TIMEOUT(fullScreenWindows(first.process.processId()), 1, 20000);
        else
            QCOMPARE(fullScreenWindows(first.process.processId()), 0);
        // The running program goes on and shows what it could not use.
        QCOMPARE(first.process.state(), QProcess::Running);
        if (exitCode != 0)
            QTRY_VERIFY2(first.says(says), qPrintable(first.said));

        // Ended as a venue PC ends it: the setup as applied is kept.
        QVERIFY(::kill(pid_t(first.process.processId()), SIGTERM) == 0);
        QVERIFY(first.process.waitForFinished(10000));
        QCOMPARE(first.process.exitCode(), 0);
        const QString data20 = QSettings(home.settingsFile(), QSettings::IniFormat)
                                   .value(QStringLiteral("Settings/data20"))
                                   .toString();
        if (layout >= 0)
            QCOMPARE(data20.mid(2, 1), QString::number(layout));
    }

    // A program that hangs: an unattended start says so and ends, instead
    // of waiting for a click on a box nobody sees; an attended one shows
    // the box.
    void aHungProgramIsReported_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("box");
        QTest::newRow("unattended") << QStringList{"--unattended", "--fullscreen"} << false;
        QTest::newRow("attended") << QStringList{"--layout", "2"} << true;
    }

    void aHungProgramIsReported()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, box);
        Home home;
        QLocalServer hung;
        QVERIFY(hung.listen(home.path(QStringLiteral("oxel-display.socket"))));
        QList<QLocalSocket *> kept;
        connect(&hung, &QLocalServer::newConnection, this, [&] { kept << hung.nextPendingConnection(); });

        Running second;
        home.prepare(second.process, QString());
        second.process.start(QStringLiteral(OXEL_DISPLAY), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(second.says(QStringLiteral("antwortet aber nicht")), 30000);
        if (box) {
            // The box waits for the operator: the start has not ended.
            QTest::qWait(1000);
            QCOMPARE(second.process.state(), QProcess::Running);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(second.process.state(), QProcess::NotRunning, 10000);
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSecondStart)
#include "tst_secondstart.moc"
