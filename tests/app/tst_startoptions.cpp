// The real program applies the command line's choices after the start-up
// restore, as the operator would make them: a configuration file loaded,
// the layout, the port (a real serial port on a pseudo-terminal) and the
// full-screen display.

#include "commandline.h"
#include "program.h"
#include "settings/configfileformat.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace oxel;

namespace {

// Home directory shared by all tests here, handed to runInOwnHome in main. The tests put the
// settings file and the configuration files below it, and nothing in this class clears it between
// two tests.
QString s_home;

// Looks through all levels of the setup window by object name and type. The result is null when
// either does not match, so a renamed widget must be renamed in these tests too.
template <typename T> T *child(Program &program, const char *name)
{
    return program.setupWindow().findChild<T *>(QString::fromLatin1(name));
}

// Closes the next message box, from inside its modal loop, and tells its text.
void answerMessageBox(QString *text)
{
    // Has to be called before the code that opens the box, because that call returns only once the
    // box is closed. The zero timer fires in the box's own event loop, so `text` must still exist
    // then. With no modal window up at that moment, it stays unchanged.
    QTimer::singleShot(0, [text] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Another kind of modal window is closed as well but leaves the text empty, so the
            // caller's comparison fails instead of the test hanging.
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                *text = box->text();
            modal->close();
        }
    });
}

} // namespace

// Each test builds its own Program inside this process and reads the result directly from its
// session and widgets. Settings have to be in the store before the Program that should find them
// is constructed.
class TestStartOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected layout and colour come from a second Program that is given no options at all,
    // so the test holds whatever setup the store restores.
    void noOptionsChangeNothing()
    {
        Program plain;
        Program program;
        program.applyStartOptions({});
        QCOMPARE(program.session().layouts.layoutIndex(), plain.session().layouts.layoutIndex());
        QCOMPARE(program.session().link.portIndex(), 0);
        QCOMPARE(program.session().colours.colour(ColourGroup::DigitsFore),
                 plain.session().colours.colour(ColourGroup::DigitsFore));
        QVERIFY(!program.session().board[windowId()].visible);
    }

    void loadLayoutPortAndFullscreen()
    {
        testing::PseudoTerminal device;
        QVERIFY(device.ok());
        // The temporary QSettings is destroyed at the end of this statement, which writes the path
        // to disk before the Program below is made. Entry "Ports/2" is the one that portIndex 2
        // picks.
        QSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("Ports/2"), device.slavePath());

        ConfigFileContent content;
        // Five different colours, so that a swapped position shows: the first is expected as the
        // digits' foreground and the fifth as the screen colour.
        content.colours = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}, Rgb{13, 14, 15}};
        content.layoutIndex = 2;
        content.captions[9] = QStringLiteral("Bahn");
        const QString file = QDir(s_home).filePath(QStringLiteral("race.cfg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(writeConfigFile(content));
        out.close();

        Program program;
        program.show();
        StartOptions options;
        options.loadFile = file;
        options.layoutIndex = 4; // wins over the file's layout: it comes later
        options.portIndex = 2;
        options.fullscreen = true;
        program.applyStartOptions(options);

        Session &session = program.session();
        QCOMPARE(session.colours.colour(ColourGroup::Screen), (Rgb{13, 14, 15}));
        QCOMPARE(session.board[cellId(0)].foreColor, (Rgb{1, 2, 3}));
        QCOMPARE(session.layouts.captionTexts()[9], QStringLiteral("Bahn"));
        QCOMPARE(session.layouts.layoutIndex(), 4);
        QTRY_VERIFY(child<QRadioButton>(program, "Option1_4")->isChecked());

        QCOMPARE(session.link.portIndex(), 2);
        QCOMPARE(child<QComboBox>(program, "Combo1")->currentIndex(), 2);
        QVERIFY(session.link.statusText() != SerialLink::ComportError);
        // The literal is split because a hex escape takes in every hex digit that follows:
        // "\x0242" would be one character, not 0x02 and then "42". The frame's second digit, "2",
        // must arrive in cell 1.
        QVERIFY(device.send(QByteArray("\x02"
                                       "42\x03")));
        QTRY_COMPARE(session.board[cellId(1)].caption, QStringLiteral("2"));

        // The session's board is switched on at once, while the real window follows through the
        // event loop and is therefore waited for.
        QVERIFY(session.board[windowId()].visible);
        QTRY_VERIFY(program.displayWindow().isVisible());
    }

    void fullscreenWithoutAPortIsRefused()
    {
        Program program;
        program.show();
        StartOptions options;
        // Index 0 means no port. Setting it explicitly keeps the case independent of any port the
        // store might restore.
        options.portIndex = 0;
        options.fullscreen = true;
        QString said;
        // Queued first, since applyStartOptions blocks in the message box until this closes it.
        answerMessageBox(&said);
        program.applyStartOptions(options);
        QCOMPARE(said, DisplayComposer::NoPortMessage);
        QVERIFY(!session(program).board[windowId()].visible);
        QVERIFY(!program.displayWindow().isVisible());
    }

    // Unattended, nothing waits for a click and nothing covers the
    // audience's board: the problems go to the notice lines of the setup
    // and the monitor window, and the start goes on.
    void unattendedProblemsGoToTheNoticeLines_data()
    {
        QTest::addColumn<QStringList>("arguments"); // '@' stands for the test's home
        QTest::addColumn<QStringList>("notices");
        // Zero-based, unlike the command line: "--layout 3" is expected as 2. With -1 the layout
        // is not compared.
        QTest::addColumn<int>("layout");
        QTest::newRow("fullscreen without a port") << QStringList{"--port", "off", "--fullscreen"}
                                                   << QStringList{DisplayComposer::NoPortMessage} << -1;
        // The failed load must not stop the options after it: the layout is still applied, and
        // both problems are reported in the order met.
        QTest::newRow("a file not there yet, and no port")
            << QStringList{"--load", "@/stick/race.cfg", "--layout", "3", "--port", "0", "--fullscreen"}
            << QStringList{"--load @/stick/race.cfg: diese Datei gibt es nicht.",
                           DisplayComposer::NoPortMessage}
            << 2;
        QTest::newRow("a file without tags")
            << QStringList{"--load", "@/notags.cfg", "--layout", "2", "--port", "0", "--fullscreen"}
            << QStringList{"keine Konfigurationsdatei", DisplayComposer::NoPortMessage} << 1;
    }

    void unattendedProblemsGoToTheNoticeLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, notices);
        QFETCH(int, layout);
        QFile notags(QDir(s_home).filePath(QStringLiteral("notags.cfg")));
        QVERIFY(notags.open(QIODevice::WriteOnly));
        notags.write("no tags here\r\n");
        notags.close();
        // Both loops change the fetched copies, so the path in the expected notice is the same
        // absolute path that the parser is given.
        for (QString &argument : arguments)
            argument.replace(QLatin1Char('@'), s_home);
        for (QString &notice : notices)
            notice.replace(QLatin1Char('@'), s_home);

        Program program;
        program.show();
        // Remembered before any notice appears, to prove later that the notice line does not push
        // the button away.
        const QRect button = child<QWidget>(program, "Command2")->geometry();
        const CommandLine::Result command =
            CommandLine::parse(QStringList{"oxel-display", "--unattended"} + arguments);
        QCOMPARE(command.action, CommandLine::Action::Run);
        // A box would wait here: the test would hang.
        program.applyStartOptions(command.options);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // activeModalWidget finds only modal windows, so a box shown without blocking is looked
        // for among the top-level widgets.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(!(qobject_cast<QMessageBox *>(window) && window->isVisible()), "a box is up");

        // The display as stored, on its way to the audience.
        QVERIFY(session(program).board[windowId()].visible);
        QTRY_VERIFY(program.displayWindow().isVisible());
        if (layout >= 0)
            QCOMPARE(session(program).layouts.layoutIndex(), layout);

        auto *line = child<QLabel>(program, "noticeLine");
        auto *monitorLine = program.monitor().window().findChild<QLabel *>(QStringLiteral("noticeLine"));
        QVERIFY(line && monitorLine);
        QVERIFY(line->isVisibleTo(&program.setupWindow()));
        QCOMPARE(monitorLine->text(), line->text());
        // Each problem, in the order met.
        qsizetype at = 0;
        for (const QString &notice : notices) {
            // Each search starts where the previous notice was found, so a notice standing before
            // its predecessor gives -1 and fails.
            at = line->text().indexOf(notice, at);
            QVERIFY2(at >= 0, qPrintable(line->text()));
        }
        // Above "Fullscreen", which stays where it was, in white on red.
        QCOMPARE(child<QWidget>(program, "Command2")->geometry(), button);
        QVERIFY(line->geometry().bottom() < button.top());
        const QImage picture = line->grab().toImage();
        int red = 0, white = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // The mask drops the alpha byte, leaving plain RGB to compare. Blended pixels at
                // the edges of letters count as neither red nor white, hence the loose limits
                // below.
                const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
                red += p == 0xA00000;
                white += p == 0xFFFFFF;
            }
        QVERIFY2(red > picture.width() * picture.height() / 2 && white > 20,
                 qPrintable(QStringLiteral("%1 red, %2 white").arg(red).arg(white)));

        // Whoever shows the display again has seen it.
        session(program).composer.showDisplay(0, session(program).layouts.captionTexts());
        QVERIFY(!line->isVisibleTo(&program.setupWindow()));
        QVERIFY(monitorLine->text().isEmpty());
    }

    // A later start's command line, read here with the folder it was typed
    // in, is applied as this start's own; what cannot be used is told back.
    void laterStartsAreTakenOver()
    {
        ConfigFileContent content;
        content.colours = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}, Rgb{13, 14, 15}};
        content.layoutIndex = 2;
        QVERIFY(QDir(s_home).mkpath(QStringLiteral("share")));
        QFile out(QDir(s_home).filePath(QStringLiteral("share/race.cfg")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(writeConfigFile(content));
        out.close();

        Program program;
        program.show();
        const QString folder = QDir(s_home).filePath(QStringLiteral("share"));
        // An empty answer means that everything was applied. The relative name is resolved against
        // the folder passed along, not this process's working directory.
        QCOMPARE(program.takeOverStart({"oxel-display", "race.cfg"}, folder), QString());
        QCOMPARE(session(program).colours.colour(ColourGroup::Screen), (Rgb{13, 14, 15}));
        QCOMPARE(session(program).layouts.layoutIndex(), 2);
        QCOMPARE(program.takeOverStart({"oxel-display", "--layout", "5"}, folder), QString());
        QCOMPARE(session(program).layouts.layoutIndex(), 4);
        auto *line = child<QLabel>(program, "noticeLine");
        QVERIFY(!line->isVisibleTo(&program.setupWindow()));

        // Refused: told back and shown, and nothing of it applied.
        const QString refused = program.takeOverStart({"oxel-display", "--layout", "9"}, folder);
        QVERIFY2(refused.contains(QLatin1String("--layout 9:")), qPrintable(refused));
        // Still 4 from the "--layout 5" call before, so the refused command line left the session
        // as it was.
        QCOMPARE(session(program).layouts.layoutIndex(), 4);
        QVERIFY(line->isVisibleTo(&program.setupWindow()));
        QVERIFY(line->text().contains(QLatin1String("--layout 9:")));
        // Fullscreen without a port: no box that holds the answer, the reason told.
        QCOMPARE(program.takeOverStart({"oxel-display", "--fullscreen"}, folder),
                 DisplayComposer::NoPortMessage);
        QVERIFY(!session(program).board[windowId()].visible);
    }

    void anotherStartBringsBackTheSetupWindow()
    {
        Program program;
        program.show();
        program.setupWindow().showMinimized();
        // Waits until the window really is minimized; otherwise the check after raiseSetupWindow
        // could pass without anything having been raised.
        QTRY_VERIFY(program.setupWindow().isMinimized());
        program.raiseSetupWindow();
        QTRY_VERIFY(!program.setupWindow().isMinimized());
        QVERIFY(program.setupWindow().isVisible());
    }

private:
    static Session &session(Program &program) { return program.session(); }
};

// Written out instead of using QTEST_MAIN, so that runInOwnHome can take s_home and run the tests
// in a home of their own.
int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestStartOptions>(argc, argv, s_home);
}

#include "tst_startoptions.moc"
