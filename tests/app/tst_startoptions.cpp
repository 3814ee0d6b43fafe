// The real program applies the command line's choices after the start-up
// restore, as the operator would make them: a configuration file loaded,
// the layout, the port (a real serial port on a pseudo-terminal) and the
// full-screen display.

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

// Passed to runInOwnHome in main and set nowhere else here; the tests build their paths from it,
// so it must be filled before they run.
QString s_home;

// Finds a widget of the setup window by its object name, at any depth. A wrong name or type gives
// null, and the callers use the result at once.
template <typename T> T *child(Program &program, const char *name)
{
    return program.setupWindow().findChild<T *>(QString::fromLatin1(name));
}

// Closes the next message box, from inside its modal loop, and tells its text.
void answerMessageBox(QString *text)
{
    // Must be called before the step that opens the box, because that step blocks until the box is
    // closed. The string has to live until the timer has fired.
    QTimer::singleShot(0, [text] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                *text = box->text();
            // Closes any other modal window too, leaving the text empty: the test then fails on
            // the comparison instead of hanging.
            modal->close();
        }
    });
}

} // namespace

// Each test builds its own Program in this process and reads the outcome from its session and its
// widgets.
class TestStartOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noOptionsChangeNothing()
    {
        // An untouched second program gives the expected values, so the factory layout and colours
        // need not be repeated here.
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
        // The temporary QSettings writes its file at the end of this statement, before the Program
        // below is built. The key Ports/2 belongs to the port index 2 chosen further down.
        QSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("Ports/2"), device.slavePath());

        ConfigFileContent content;
        // Fifteen different numbers, so that a swapped colour group or channel shows: the first
        // colour is expected in the digits, the fifth on the screen.
        content.colours = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}, Rgb{10, 11, 12}, Rgb{13, 14, 15}};
        content.layoutIndex = 2;
        content.captions[9] = QStringLiteral("Bahn");
        const QString file = QDir(s_home).filePath(QStringLiteral("race.cfg"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(writeConfigFile(content));
        // Closing writes out what is still buffered; the program opens the file by its name later.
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
        // The literal is split because a hex escape takes every hex digit that follows: "\x0242"
        // would be read as one character.
        QVERIFY(device.send(QByteArray("\x02"
                                       "42\x03")));
        // The frame carries 42, and the second cell shows its second character. The bytes arrive
        // through the event loop, hence the wait.
        QTRY_COMPARE(session.board[cellId(1)].caption, QStringLiteral("2"));

        QVERIFY(session.board[windowId()].visible);
        QTRY_VERIFY(program.displayWindow().isVisible());
    }

    void fullscreenWithoutAPortIsRefused()
    {
        Program program;
        program.show();
        StartOptions options;
        // Index 0 stands for no port, the state a program without options is in as well.
        options.portIndex = 0;
        options.fullscreen = true;
        QString said;
        answerMessageBox(&said);
        program.applyStartOptions(options);
        // If no box had come up, the text would still be empty and this would fail.
        QCOMPARE(said, DisplayComposer::NoPortMessage);
        // Both are checked, the board's own record and the real window, since either could change
        // without the other.
        QVERIFY(!session(program).board[windowId()].visible);
        QVERIFY(!program.displayWindow().isVisible());
    }

    void anotherStartBringsBackTheSetupWindow()
    {
        Program program;
        program.show();
        program.setupWindow().showMinimized();
        // The minimised state may arrive later than the call; without this wait the check after
        // raising could pass with nothing done.
        QTRY_VERIFY(program.setupWindow().isMinimized());
        program.raiseSetupWindow();
        QTRY_VERIFY(!program.setupWindow().isMinimized());
        QVERIFY(program.setupWindow().isVisible());
    }

private:
    static Session &session(Program &program) { return program.session(); }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestStartOptions>(argc, argv, s_home);
}

#include "tst_startoptions.moc"
