// The real oxel-display started as a process, as a user or a start-up script
// starts it: --version and --help answer without a window, bad arguments end
// with exit code 2 and a German message.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QVERIFY(help.err.isEmpty());
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unbekannte Option 'bogus'";
        QTest::newRow("port out of range") << QStringList{"--port", "17"} << "--port 17:";
        QTest::newRow("missing file") << QStringList{"--load", "/nonexistent.cfg"} << "gibt es nicht";
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const Run bad = run(arguments, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:none"});
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains(says), qPrintable(bad.err));
        QVERIFY(bad.out.isEmpty());
    }

private:
    Run run(const QStringList &arguments, const QStringList &extraEnvironment = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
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
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_programstart.moc"
