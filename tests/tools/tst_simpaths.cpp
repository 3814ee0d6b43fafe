// The simulator started as a user starts it, with paths that cannot serve:
// each ends with one line that names the option and the path, and exit code
// 2, never with an abort.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Every row runs the real program in a fresh folder that holds one ordinary file, "plain", and
// compares exit code, error output and what is left in the folder.
class TestSimPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badPaths_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        // "@" stands for the test's own temporary folder.
        QTest::newRow("replay a folder") << QStringList{"--replay", "@"} << "--replay @: is a folder";
        QTest::newRow("replay a missing file")
            << QStringList{"--replay", "@/none.rec"} << "--replay @/none.rec: No such file";
        // A path that leads through an ordinary file fails differently from a missing one, and the
        // message has to keep the two apart.
        QTest::newRow("replay below a file")
            << QStringList{"--replay", "@/plain/x.rec"} << "--replay @/plain/x.rec: Not a directory";
        QTest::newRow("raw a folder") << QStringList{"--raw", "@"} << "--raw @: is a folder";
        QTest::newRow("raw a missing file")
            << QStringList{"--raw", "@/none.bin"} << "--raw @/none.bin: No such file";
        QTest::newRow("device missing")
            << QStringList{"--device", "@/ttyNone", "x"} << "--device @/ttyNone: No such file";
        QTest::newRow("device no terminal")
            << QStringList{"--device", "@/plain", "x"} << "--device @/plain: is no serial device";
        // Only the start of the message is fixed here; whatever follows "cannot" is left open.
        QTest::newRow("link in a missing folder")
            << QStringList{"--link", "@/none/link", "--no-wait", "--exit", "x"}
            << "--link @/none/link: cannot";
        QTest::newRow("link over a file")
            << QStringList{"--link", "@/plain", "--no-wait", "--exit", "x"} << "--link @/plain: exists";
    }

    void badPaths()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("12:34.56\n");
        // Closing flushes the file, so the simulator finds it complete.
        plain.close();
        // QFETCH made local copies, so the table keeps its "@" for other rows. Arguments and
        // expected text get the same folder, or the message could not match.
        for (QString &argument : arguments)
            argument.replace(QLatin1Char('@'), dir.path());
        says.replace(QLatin1Char('@'), dir.path());

        QProcess sim;
        sim.start(QStringLiteral(OXEL_SIM), arguments);
        // False if the program did not start or is still running after 30 seconds, so a simulator
        // that waits instead of refusing fails here.
        QVERIFY(sim.waitForFinished(30000));
        const QString said = QString::fromUtf8(sim.readAllStandardError());
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QVERIFY2(sim.exitCode() == 2,
                 qPrintable(QStringLiteral("exit %1: %2").arg(sim.exitCode()).arg(said)));
        QVERIFY2(said.startsWith(QStringLiteral("oxel-sim: ") + says), qPrintable(said));
        // One newline in all: a second message or a usage text after the first line would fail.
        QCOMPARE(said.count(QLatin1Char('\n')), 1);
        // Nothing was left behind at the paths it refused.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList{QStringLiteral("plain")});
    }
};

QTEST_GUILESS_MAIN(TestSimPaths)
#include "tst_simpaths.moc"
