// The real oxel-display started as a process, as a user or a start-up script
// starts it: --version and --help answer without a window, bad arguments end
// with exit code 2 and a German message, and a second start brings the
// running program forward instead of opening a second window. Asked to end
// from outside (a shutdown's SIGTERM, a closed terminal's SIGHUP, Ctrl+C),
// it ends as its window's close ends it and keeps the setup.

#include "support/homeenvironment.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// What one finished run of the program left behind, filled by run() below.
struct Run
{
    // Stays at -1 when the program could not be started, hung or crashed, so a comparison with 0
    // or 2 fails in all these cases.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without a valid folder the programs would have no home of their own; a failure here makes
    // QTest skip the test functions.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void versionAndHelp()
    {
        const Run version = run({"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out.trimmed(), QStringLiteral("oxel-display %1").arg(QStringLiteral(OXEL_VERSION)));

        // No display is reachable at all: the answer needs none.
        const Run help = run({"--help"}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:none"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.contains(QLatin1String("Aufruf:")), qPrintable(help.out));
        QVERIFY(help.out.contains(QLatin1String("--fullscreen")));
        // Help that was asked for belongs on stdout; in badArguments it is the other way round,
        // with the message on stderr and stdout empty.
        QVERIFY(help.err.isEmpty());
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Only a fragment of the message, looked for anywhere in stderr, so the wording around it
        // may change.
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unbekannte Option 'bogus'";
        QTest::newRow("port out of range") << QStringList{"--port", "17"} << "--port 17:";
        QTest::newRow("missing file") << QStringList{"--load", "/nonexistent.cfg"} << "gibt es nicht";
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        // With xcb and no display, creating a QApplication would abort, and run() would report -1.
        // Exit code 2 therefore also shows that the arguments were turned down before that.
        const Run bad = run(arguments, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:none"});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains(says), qPrintable(bad.err));
        QVERIFY(bad.out.isEmpty());
    }

    void aSecondStartReachesTheFirst()
    {
        QProcess first;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("oxel.start.debug=true"));
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its stderr is read below
        first.start(QStringLiteral(OXEL_DISPLAY), {});
        QVERIFY(first.waitForStarted());
        const auto stopFirst = qScopeGuard([&] {
            first.terminate();
            if (!first.waitForFinished(60000))
                first.kill();
        });
        QString firstSaid;
        const auto firstSays = [&](const char *text) {
            firstSaid += QString::fromUtf8(first.readAllStandardError());
            return firstSaid.contains(QLatin1String(text));
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstSays("waiting for later starts"), 60000);

        const Run second = run({"--layout", "2"});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.err.contains(QStringLiteral("läuft bereits")), qPrintable(second.err));
        // The options go to the running program (tst_secondstart: what it does with them).
        QVERIFY2(second.err.contains(QStringLiteral("hat die Optionen dieses Aufrufs übernommen")),
                 qPrintable(second.err));
        QTRY_VERIFY_WITH_TIMEOUT(firstSays("another start hands over its command line"), 60000);
        QCOMPARE(first.state(), QProcess::Running);
    }

    void endingFromOutsideKeepsTheSetup_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void endingFromOutsideKeepsTheSetup()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess program;
        QProcessEnvironment env = oxel::testing::environmentInHome(home.path(), environment());
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("oxel.start.debug=true;oxel.start.info=true"));
        program.setProcessEnvironment(env);
        // The layout chosen in this run (the third, index 2) differs from the
        // factory setup.
        program.start(QStringLiteral(OXEL_DISPLAY), {QStringLiteral("--layout"), QStringLiteral("3")});
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        QString said;
        const auto says = [&](const char *text) {
            said += QString::fromUtf8(program.readAllStandardError());
            return said.contains(QLatin1String(text));
        };
        // From here on the program takes the request, even before its windows
        // are up.
        QTRY_VERIFY_WITH_TIMEOUT(says("waiting for later starts"), 60000);
        QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(says("asked to end by signal"), qPrintable(said));

        QSettings kept(home.filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), QSettings::IniFormat);
        QCOMPARE(kept.value(QStringLiteral("Settings/data20")).toString(), QStringLiteral("002"));
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = oxel::testing::environmentInHome(m_home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Starts the program, waits up to a minute and returns what it left. Entries of
    // extraEnvironment have the form NAME=value and are put in last, so they win over
    // environment(), as xcb does over offscreen.
    Run run(const QStringList &arguments, const QStringList &extraEnvironment = {})
    {
        QProcess process;
        QProcessEnvironment env = environment();
        // The value is everything after the first equals sign, so it may contain more of them:
        // "A=b=c" gives A and "b=c".
        for (const QString &entry : extraEnvironment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OXEL_DISPLAY), arguments);
        Run result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // QProcess's exit code means something only after a normal exit.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // One home for the whole class: what one test stores there is still there for the next. The
    // folder is removed with the test object.
    QTemporaryDir m_home;
};

// The test itself opens no window, only the programs it starts do, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
