// The real oxel-display in a desktop of its own (Xvfb, openbox, a session
// bus), started as a venue PC starts it. A request to end that comes while a
// start option's message box shows ends the program as its window's close
// does, with the setup kept. With --unattended no box waits for a click: the
// problems are logged, the start goes on, and the display is shown.

#include "support/homeenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// A program started in a home of its own, whose standard error is read as it comes.
class Started
{
public:
    explicit Started(const QStringList &arguments, const QByteArray &settings = {})
    {
        QVERIFY(m_home.isValid());
        if (!settings.isEmpty()) {
            QVERIFY(QDir().mkpath(configFolder()));
            QFile file(settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QProcessEnvironment env = oxel::testing::environmentInHome(m_home.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("oxel.start.debug=true;oxel.start.info=true;oxel.setup.debug=true"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(OXEL_DISPLAY), arguments);
    }
    ~Started()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    QString path(const QString &name) const { return m_home.filePath(name); }
    QString configFolder() const { return m_home.filePath(QStringLiteral(".config/OxelPCD")); }
    QString settingsFile() const { return QDir(configFolder()).filePath(QStringLiteral("OxelPCD.conf")); }

    bool says(const QString &text)
    {
        m_said += QString::fromUtf8(m_process.readAllStandardError());
        return m_said.contains(text);
    }
    const QString &said() const { return m_said; }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_said;
};

// The ids of the program's visible windows as big as the whole screen.
QStringList fullScreenWindows(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished();
    QStringList found;
    for (const QString &id :
         QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
        geometry.waitForFinished();
        if (QString::fromLatin1(geometry.readAllStandardOutput())
                .contains(QLatin1String("Geometry: 2048x768")))
            found << id;
    }
    return found;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestUnattendedStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under tests/support/xsession.sh");
    }

    // Each start option that shows a box, and a SIGTERM while it shows.
    void endingWhileAStartOptionsBoxShows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("kept"); // data20 afterwards: port and layout
        // The layout is chosen before the box, so the setup kept holds it.
        QTest::newRow("fullscreen without a port")
            << QStringList{"--layout", "3", "--port", "0", "--fullscreen"} << "Com"
            << "002";
        // The box comes first: nothing of this start is applied after it.
        QTest::newRow("load a file without tags")
            << QStringList{"--load", "@notags.cfg", "--layout", "3"} << "keine Konfigurationsdatei"
            << "000";
    }

    void endingWhileAStartOptionsBoxShows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, box);
        QFETCH(QString, kept);
        QTemporaryDir files;
        writeFile(files.filePath(QStringLiteral("notags.cfg")), "no tags here\r\n");
        for (QString &argument : arguments)
            argument.replace(QLatin1Char('@'), files.path() + QLatin1Char('/'));

        Started program(arguments);
        QVERIFY(program.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(program.says(QStringLiteral("message box:")), 60000);
        QVERIFY2(program.said().contains(box), qPrintable(program.said()));
        QTest::qWait(500); // the box is up and waits for a click
        QCOMPARE(program.process().state(), QProcess::Running);

        QVERIFY(::kill(pid_t(program.process().processId()), SIGTERM) == 0);
        QVERIFY2(program.process().waitForFinished(3000), "still running after SIGTERM");
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY2(program.says(QStringLiteral("asked to end by signal")), qPrintable(program.said()));
        QSettings stored(program.settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Settings/data20")).toString(), kept);
    }

    // A boot with a file that cannot be loaded and a device that is not
    // there: nothing waits, the stored setup stays, and the display shows.
    void unattendedStartGoesOn()
    {
        QTemporaryDir files;
        const QString bad = files.filePath(QStringLiteral("notags.cfg"));
        writeFile(bad, "no tags here\r\n");
        const QByteArray settings = "[Settings]\ndata01=000200000\n[Ports]\n1=" +
                                    QFile::encodeName(files.filePath(QStringLiteral("ttyGone"))) + "\n";
        Started program({QStringLiteral("--unattended"), QStringLiteral("--load"), bad,
                         QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--fullscreen")},
                        settings);
        QVERIFY(program.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(program.says(QStringLiteral("unattended start, shown without waiting:")),
                                 60000);
        QVERIFY2(program.said().contains(QLatin1String("keine Konfigurationsdatei")),
                 qPrintable(program.said()));
        QVERIFY2(!program.said().contains(QLatin1String("message box:")), qPrintable(program.said()));
        QTRY_VERIFY_WITH_TIMEOUT(!fullScreenWindows(program.process().processId()).isEmpty(), 30000);

        QVERIFY(::kill(pid_t(program.process().processId()), SIGTERM) == 0);
        QVERIFY(program.process().waitForFinished(10000));
        QCOMPARE(program.process().exitCode(), 0);
        QSettings stored(program.settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Settings/data01")).toString(), QStringLiteral("000200000"));
        QCOMPARE(stored.value(QStringLiteral("Settings/data20")).toString().left(2), QStringLiteral("01"));
    }

    // A boot before the stick is mounted, with no port chosen: neither
    // ends the start nor keeps the display away. The stored board shows,
    // and the problems are logged and told in the operator's windows.
    void unattendedStartShowsTheBoardAsStored()
    {
        const QByteArray settings = "[Settings]\ndata01=000200000\ndata20=003\n";
        Started program({QStringLiteral("--unattended"), QStringLiteral("--load"),
                         QStringLiteral("/nonexistent/stick/race.cfg"), QStringLiteral("--port"),
                         QStringLiteral("off"), QStringLiteral("--fullscreen")},
                        settings);
        QVERIFY(program.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!fullScreenWindows(program.process().processId()).isEmpty(), 60000);
        QCOMPARE(program.process().state(), QProcess::Running);
        QTRY_VERIFY(program.says(QStringLiteral("Sie haben keinen Com-Anschluß gewählt!")));
        QVERIFY2(
            program.said().contains(QLatin1String("unattended start, shown without waiting: --load "
                                                  "/nonexistent/stick/race.cfg: diese Datei gibt es nicht.")),
            qPrintable(program.said()));
        QVERIFY2(!program.said().contains(QLatin1String("message box:")), qPrintable(program.said()));

        QVERIFY(::kill(pid_t(program.process().processId()), SIGTERM) == 0);
        QVERIFY(program.process().waitForFinished(10000));
        QCOMPARE(program.process().exitCode(), 0);
        QSettings stored(program.settingsFile(), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Settings/data20")).toString(), QStringLiteral("003"));
    }
};

QTEST_GUILESS_MAIN(TestUnattendedStart)
#include "tst_unattendedstart.moc"
