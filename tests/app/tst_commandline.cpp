// The command line without a window: each option and what it gives for the
// run, and the arguments that must end the start with exit code 2.

#include "commandline.h"
#include "platform/core/germantranslations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

// Feeds argument lists to CommandLine::parse and checks the returned Result, so no window opens
// and no process is started. Most checks are table driven: a slot ending in _data fills the rows,
// and Qt Test calls the slot of the same name once per row. The action decides which part of the
// Result is looked at: options for Run, viewer for ExportViewer, text for Fail, help and version.
// The slots share one temporary folder holding race.cfg, and the German translations installed
// before the first of them runs, because expected messages are compared as German text.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the other slots, so none of them runs
        // without the folder, the file or the translations.
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("race.cfg")));
        // Opening for writing creates the file; it stays empty, which is enough because these
        // tests check only the path that parse returns, not what the file holds.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Qt's own messages (an unknown option, a missing value) in German too.
        QVERIFY(installGermanTranslations(*QCoreApplication::instance()));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fullscreen");
        // -1 can stand for "not given" because 0 is a real result here: "off" and "0" both give
        // port 0.
        QTest::addColumn<int>("port");   // -1: not given
        QTest::addColumn<int>("layout"); // layoutIndex, -1: not given
        QTest::addColumn<QString>("load");

        QTest::newRow("none: the program as it always starts")
            << QStringList{} << false << -1 << -1 << QString();
        QTest::newRow("fullscreen") << QStringList{"--fullscreen"} << true << -1 << -1 << QString();
        QTest::newRow("port") << QStringList{"--port", "3"} << false << 3 << -1 << QString();
        QTest::newRow("port with =") << QStringList{"--port=16"} << false << 16 << -1 << QString();
        QTest::newRow("port off") << QStringList{"--port", "off"} << false << 0 << -1 << QString();
        QTest::newRow("port 0") << QStringList{"--port", "0"} << false << 0 << -1 << QString();
        // The option counts from 1 and the stored index from 0, so "--layout 1" gives 0 and
        // "--layout 6" gives 5. Port numbers are not shifted: "--port 3" gives 3.
        QTest::newRow("layout counts from 1")
            << QStringList{"--layout", "1"} << false << -1 << 0 << QString();
        QTest::newRow("last layout") << QStringList{"--layout", "6"} << false << -1 << 5 << QString();
        QTest::newRow("single dash") << QStringList{"-layout", "2"} << false << -1 << 1 << QString();
        QTest::newRow("load") << QStringList{"--load", "race.cfg"} << false << -1 << -1 << "race.cfg";
        // A desktop opens a .cfg file with the program as its one argument.
        QTest::newRow("a file as the desktop gives it")
            << QStringList{"race.cfg"} << false << -1 << -1 << "race.cfg";
        // The load column is empty here, and --unattended has no column of its own: options()
        // derives the expected flag from the arguments.
        QTest::newRow("unattended, as the autostart entry starts it")
            << QStringList{"--unattended", "--fullscreen"} << true << -1 << -1 << QString();
        QTest::newRow("all at once") << QStringList{"--load",   "race.cfg", "--port",      "2",
                                                    "--layout", "4",        "--fullscreen"}
                                     << true << 2 << 3 << "race.cfg";
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fullscreen);
        QFETCH(int, port);
        QFETCH(int, layout);
        QFETCH(QString, load);

        // A relative file is found from the folder the program starts in.
        const QString before = QDir::currentPath();
        // The working directory belongs to the whole process. It is put back before the first
        // QCOMPARE, since a failing QCOMPARE returns from the slot at once and would leave later
        // slots running in the temporary folder.
        QDir::setCurrent(m_dir.path());
        const CommandLine::Result result = CommandLine::parse(QStringList{"oxel-display"} + arguments);
        QDir::setCurrent(before);

        QCOMPARE(result.action, CommandLine::Action::Run);
        QCOMPARE(result.options.fullscreen, fullscreen);
        QCOMPARE(result.options.portIndex.value_or(-1), port);
        QCOMPARE(result.options.layoutIndex.value_or(-1), layout);
        // The row names the file relatively, but the result must be the full path inside the
        // temporary folder. Without a file the expected value is an empty string.
        QCOMPARE(result.options.loadFile, load.isEmpty() ? QString() : m_dir.filePath(load));
        QCOMPARE(result.options.unattended, arguments.contains(QLatin1String("--unattended")));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // A part of the message that must appear, not the whole text.
        QTest::addColumn<QString>("says");

        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unbekannte Option 'bogus'";
        // A bare word is taken as a file name, so the complaint is about a file that does not
        // exist rather than about an unknown argument.
        QTest::newRow("a stray word") << QStringList{"race"} << "race: diese Datei gibt es nicht";
        // Neither file exists, yet the message must name the second one as surplus: one file is
        // accepted, whether given bare or through --load as in the next row.
        QTest::newRow("two files") << QStringList{"a.cfg", "b.cfg"} << "Unbekanntes Argument: b.cfg";
        QTest::newRow("a file and --load")
            << QStringList{"--load", "a.cfg", "b.cfg"} << "Unbekanntes Argument: b.cfg";
        // The root folder exists on the system, so this row gets past the check for existence and
        // reaches the one for a regular file.
        QTest::newRow("a folder as the file") << QStringList{"/"} << "/: das ist keine gewöhnliche Datei";
        QTest::newRow("port without a value") << QStringList{"--port"} << "Nach '--port' fehlt der Wert";
        QTest::newRow("port too high") << QStringList{"--port", "17"} << "--port 17:";
        // The -1 has to be read as the value of --port and refused as out of range, not taken for
        // an option of its own.
        QTest::newRow("port below 0") << QStringList{"--port", "-1"} << "--port -1:";
        QTest::newRow("port not a number") << QStringList{"--port", "COM3"} << "--port COM3:";
        QTest::newRow("layout 0") << QStringList{"--layout", "0"} << "--layout 0:";
        QTest::newRow("layout 7") << QStringList{"--layout", "7"} << "--layout 7:";
        // A number followed by other characters must be refused as a whole; reading just the
        // leading 2 would quietly choose a layout.
        QTest::newRow("layout half a number") << QStringList{"--layout", "2x"} << "--layout 2x:";
        QTest::newRow("load a missing file") << QStringList{"--load", "/nonexistent/x.cfg"}
                                             << "--load /nonexistent/x.cfg: diese Datei gibt es nicht";
        // --export-viewer and --broker-url need each other, so this row and the next leave out one
        // of them in turn and expect the same message.
        QTest::newRow("viewer without a broker")
            << QStringList{"--export-viewer", "site"} << "gehören zusammen";
        QTest::newRow("broker without a folder")
            << QStringList{"--broker-url", "ws://b"} << "gehören zusammen";
        QTest::newRow("viewer on plain mqtt")
            << QStringList{"--export-viewer", "site", "--broker-url", "mqtt://b:1883"} << "ws:// oder wss://";
        // In MQTT, # is a wildcard for subscriptions and cannot be part of a topic that is
        // published to.
        QTest::newRow("viewer with a wildcard topic")
            << QStringList{"--export-viewer", "site", "--broker-url", "ws://b", "--topic", "a/#"}
            << "--topic a/#:";
        QTest::newRow("load a folder")
            << QStringList{"--load", "/"} << "--load /: das ist keine gewöhnliche Datei";
    }

    void viewerExport()
    {
        const CommandLine::Result r =
            CommandLine::parse({"oxel-display", "--export-viewer", "site", "--broker-url",
                                "wss://cloud.example/mqtt", "--topic", "h/1"});
        QCOMPARE(r.action, CommandLine::Action::ExportViewer);
        // The relative folder is resolved against the current directory, as no other base folder
        // is passed to parse.
        QCOMPARE(r.viewer.folder, QDir::current().absoluteFilePath(QStringLiteral("site")));
        // The address comes back with its port written out: wss without a port gets 443, the
        // standard one for that scheme, and the path /mqtt is kept.
        QCOMPARE(r.viewer.brokerUrl, QStringLiteral("wss://cloud.example:443/mqtt"));
        QCOMPARE(r.viewer.topic, QStringLiteral("h/1"));
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CommandLine::Result result = CommandLine::parse(QStringList{"oxel-display"} + arguments);
        QCOMPARE(result.action, CommandLine::Action::Fail);
        QVERIFY2(result.text.contains(says), qPrintable(result.text));
        // Whatever the mistake, the message must also point the user to the help.
        QVERIFY(result.text.contains(QLatin1String("oxel-display --help")));
    }

    // Unattended, a file that cannot be loaded does not end the start: the
    // problem is handed on and the rest of the options hold.
    void unattendedFileProblems_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << QStringList{"--load", "/nonexistent/x.cfg"}
                                 << "--load /nonexistent/x.cfg: diese Datei gibt es nicht.";
        QTest::newRow("a folder") << QStringList{"--load", "/"}
                                  << "--load /: das ist keine gewöhnliche Datei.";
        // A file given bare is reported without the "--load " prefix, so the message matches what
        // was typed.
        QTest::newRow("as the desktop gives it")
            << QStringList{"/nonexistent/x.cfg"} << "/nonexistent/x.cfg: diese Datei gibt es nicht.";
    }

    void unattendedFileProblems()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CommandLine::Result result = CommandLine::parse(
            QStringList{"oxel-display", "--unattended", "--layout", "2", "--fullscreen"} + arguments);
        QCOMPARE(result.action, CommandLine::Action::Run);
        QCOMPARE(result.options.loadFile, QString());
        // Compares the whole list, so exactly one problem is expected, worded in full with its
        // final period.
        QCOMPARE(result.options.problems, QStringList{says});
        QVERIFY(result.options.fullscreen);
        // "--layout 2" stands before the bad file in the arguments and must still arrive as index
        // 1.
        QCOMPARE(result.options.layoutIndex.value_or(-1), 1);
    }

    // A later start's arguments are read in the running program, whose
    // folder is not the one they were typed in.
    void relativePathsFromTheGivenFolder()
    {
        const QString elsewhere = QDir::currentPath();
        // Guards the test itself: if both folders were the same, the file would be found even if
        // the second argument of parse were ignored.
        QVERIFY(elsewhere != m_dir.path());
        const CommandLine::Result result = CommandLine::parse({"oxel-display", "race.cfg"}, m_dir.path());
        QCOMPARE(result.action, CommandLine::Action::Run);
        QCOMPARE(result.options.loadFile, m_dir.filePath(QStringLiteral("race.cfg")));
        // parse must resolve the path without changing the working directory of the running
        // program.
        QCOMPARE(QDir::currentPath(), elsewhere);
        // The counterpart: without a base folder the current directory counts, and race.cfg is not
        // there.
        const CommandLine::Result missing = CommandLine::parse({"oxel-display", "--load", "race.cfg"});
        QCOMPARE(missing.action, CommandLine::Action::Fail);
    }

    // A profile's name goes into file, socket and registry names: only
    // letters, digits, '-' and '_' pass, anything else ends the start (exit 2).
    void profileNames_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "!" cannot clash with a real profile, since that character is not allowed in a name.
        QTest::addColumn<QString>("profile"); // "!": refused

        QTest::newRow("none: the factory profile") << QStringList{} << QString();
        QTest::newRow("letters and digits") << QStringList{"--profile", "Halle2"} << "Halle2";
        QTest::newRow("dash and underscore") << QStringList{"--profile=pool_A-1"} << "pool_A-1";
        QTest::newRow("with the autostart entry's options")
            << QStringList{"--unattended", "--fullscreen", "--profile", "B"} << "B";
        // This row and the next pin the length limit from both sides: 32 characters pass, 33 are
        // refused.
        QTest::newRow("32 characters") << QStringList{"--profile", QString(32, u'x')} << QString(32, u'x');
        QTest::newRow("33 characters") << QStringList{"--profile", QString(33, u'x')} << "!";
        QTest::newRow("empty") << QStringList{"--profile", ""} << "!";
        QTest::newRow("a blank") << QStringList{"--profile", "Halle 2"} << "!";
        QTest::newRow("a dot") << QStringList{"--profile", "a.b"} << "!";
        QTest::newRow("a path") << QStringList{"--profile", "../x"} << "!";
        // Letters means plain ASCII ones; the ü is refused.
        QTest::newRow("an umlaut") << QStringList{"--profile", "Süd"} << "!";
        QTest::newRow("no value") << QStringList{"--profile"} << "!";
    }

    void profileNames()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, profile);
        const CommandLine::Result result = CommandLine::parse(QStringList{"oxel-display"} + arguments);
        if (profile == QLatin1String("!")) {
            QCOMPARE(result.action, CommandLine::Action::Fail);
            // The message must name the option at fault, whichever rule the name broke.
            QVERIFY2(result.text.contains(QLatin1String("--profile")), qPrintable(result.text));
            return;
        }
        QCOMPARE(result.action, CommandLine::Action::Run);
        QCOMPARE(result.options.profile, profile);
    }

    void helpAndVersion()
    {
        // Port 99 is out of range and would fail by itself; --help has to win over it.
        const CommandLine::Result help = CommandLine::parse({"oxel-display", "--help", "--port", "99"});
        QCOMPARE(help.action, CommandLine::Action::ShowHelp);
        for (const char *option : {"--fullscreen", "--port <N>", "--layout <N>", "--load <DATEI>",
                                   "--unattended", "--profile <NAME>", "[DATEI]", "--version"})
            QVERIFY2(help.text.contains(QLatin1String(option)), option);
        // This heading comes from Qt's own help text, so it is German only with the translations
        // installed.
        QVERIFY2(help.text.contains(QLatin1String("Optionen:")), qPrintable(help.text));

        const CommandLine::Result version = CommandLine::parse({"oxel-display", "-v"});
        QCOMPARE(version.action, CommandLine::Action::ShowVersion);
        QCOMPARE(version.text, QStringLiteral("oxel-display %1").arg(QStringLiteral(OXEL_VERSION)));
    }

private:
    // Lives as long as the test object and deletes the folder with race.cfg when it is destroyed.
    QTemporaryDir m_dir;
};

// Creates a QCoreApplication without a GUI, so the test needs no display; initTestCase relies on
// that instance for the translations.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
