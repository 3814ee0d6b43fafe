// Who switches what the audience sees, in the real program: the menu
// "Zeigen" and its text field, the display's keys, the command line (parsed
// and applied as a start's options, the path a second start's arguments
// take too); every choice kept at once in the real settings file.

#include "commandline.h"
#include "program.h"
#include "support/ownhome.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

using namespace oxel;

// Checks each way of switching on a complete Program, comparing the state of its Intermission with
// what the settings file holds. The path of that file is built from s_home, and init() removes the
// file, so tests begin without stored choices. Where a test builds a second Program after the
// first is gone, it plays the next start and must find what the first one left. Only the command
// line table works on the parser alone.
Q_DECLARE_METATYPE(oxel::Shown)

namespace {

// Handed to runInOwnHome in main(). The settings path is built from it on each call, so it has to
// be set before a test or init() runs.
QString s_home;

QSettings storedSettings()
{
    // QSettings can be neither copied nor moved. Returning the temporary directly works because
    // C++17 builds it in place; a named local variable would not compile.
    return QSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")),
                     QSettings::IniFormat);
}

// A key that is not in the file gives an empty text, so comparing with a value also proves that
// the key was written.
QString storedValue(const char *key)
{
    return storedSettings().value(QLatin1String(key)).toString();
}

} // namespace

class TestIntermissionSwitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of a table, so no row
    // sees what another one stored.
    void init() { QFile::remove(storedSettings().fileName()); }
    void commandLine_data();
    void commandLine();
    void startOptionsSwitch();
    void menuSwitchesAndFollows();
    void messageField();
    void pauseSettingsInTheMenu();
    void displayKeys_data();
    void displayKeys();
    void remoteControlTurnedOn();
};

void TestIntermissionSwitches::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");   // a name, or "-" for none, or "!" for a refusal
    QTest::addColumn<QString>("message"); // "-" for none
    QTest::addColumn<QString>("problem");

    QTest::newRow("nothing: nothing changes") << QStringList{} << "-"
                                              << "-"
                                              << "";
    QTest::newRow("show clock") << QStringList{"--show", "clock"} << "clock"
                                << "-"
                                << "";
    // Covers two things at once: the value joined by an equals sign, and a name in mixed case.
    QTest::newRow("show, any case") << QStringList{"--show=Black"} << "black"
                                    << "-"
                                    << "";
    // The doubled backslash in the source is a backslash and an n on the command line, as a shell
    // passes them. The parser turns the pair into a real line break.
    QTest::newRow("text on two lines")
        << QStringList{"--text", "Siegerehrung\\n14:30", "--show", "text"} << "text"
        << "Siegerehrung\n14:30"
        << "";
    // The message is set but the screen stays unset, so a text can be prepared while the board
    // goes on showing.
    QTest::newRow("text alone does not switch") << QStringList{"--text", "Pause"} << "-"
                                                << "Pause"
                                                << "";
    QTest::newRow("unknown screen") << QStringList{"--show", "slides"} << "!"
                                    << "-"
                                    << "--show slides: möglich sind board, pause, text, clock und black.";
    // Only the beginning of the sentence, since the test looks for this text inside the answer.
    QTest::newRow("four lines") << QStringList{"--text", "a\\nb\\nc\\nd"} << "!"
                                << "-"
                                << "--text: Der Text hat mehr";
    QTest::newRow("201 characters") << QStringList{"--text", QString(201, u'x')} << "!"
                                    << "-"
                                    << "--text: Der Text ist länger als 200 Zeichen.";
}

void TestIntermissionSwitches::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    QFETCH(QString, problem);
    // The list starts with the program's name, as an application's own arguments do.
    const CommandLine::Result result =
        CommandLine::parse(QStringList{QStringLiteral("oxel-display")} + arguments);
    // A refused line is judged by its action and its reason alone; the options are not looked at.
    if (shown == QLatin1String("!")) {
        QCOMPARE(result.action, CommandLine::Action::Fail);
        QVERIFY2(result.text.contains(problem), qPrintable(result.text));
        return;
    }
    QCOMPARE(result.action, CommandLine::Action::Run);
    // An option that was not given is an empty optional and appears as "-". An empty message that
    // was given would stay empty, so the two cases remain apart.
    QCOMPARE(result.options.shown ? shownName(*result.options.shown) : QStringLiteral("-"), shown);
    QCOMPARE(result.options.message.value_or(QStringLiteral("-")), message);
}

// Applies options three times to one running program, then builds another to see which of them
// lasted.
void TestIntermissionSwitches::startOptionsSwitch()
{
    {
        Program program;
        QCOMPARE(program.intermission().shown(), Shown::Board);
        QVERIFY(!program.intermissionView().covers());
        // Gives the screen before its text; both must have arrived once the options are applied.
        const CommandLine::Result result = CommandLine::parse(
            {QStringLiteral("oxel-display"), QStringLiteral("--show"), QStringLiteral("text"),
             QStringLiteral("--text"), QStringLiteral("Siegerehrung\\n14:30")});
        program.applyStartOptions(result.options);
        QCOMPARE(program.intermission().shown(), Shown::Text);
        QCOMPARE(program.intermission().message(), QStringLiteral("Siegerehrung\n14:30"));
        QVERIFY(program.intermissionView().covers());
        // Kept at once: a power cut now loses nothing.
        QCOMPARE(storedValue("Show/Screen"), QStringLiteral("text"));
        QCOMPARE(storedValue("Show/Text"), QStringLiteral("Siegerehrung\n14:30"));
        // A second start's options take the same path.
        program.applyStartOptions(CommandLine::parse({QStringLiteral("oxel-display"),
                                                      QStringLiteral("--show"), QStringLiteral("board")})
                                      .options);
        QCOMPARE(program.intermission().shown(), Shown::Board);
        program.applyStartOptions(CommandLine::parse({QStringLiteral("oxel-display"),
                                                      QStringLiteral("--show"), QStringLiteral("black")})
                                      .options);
    }
    // The next start shows what was chosen last; the configuration files
    // know nothing of it.
    Program again;
    QCOMPARE(again.intermission().shown(), Shown::Black);
    // The two later calls carried no text, so the message still comes from the first one: an
    // option that is absent leaves its value alone.
    QCOMPARE(again.intermission().message(), QStringLiteral("Siegerehrung\n14:30"));
    QVERIFY(!storedSettings().contains(QStringLiteral("Settings/Show")));
}

void TestIntermissionSwitches::menuSwitchesAndFollows()
{
    Program program;
    IntermissionMenu &menu = program.intermissionMenu();
    QVERIFY(menu.action(Shown::Board)->isChecked());
    // The menu sits between "Anzeige" and "Netzwerk".
    QStringList titles;
    // The ampersand marks the shortcut letter in a menu title and has to go before titles are
    // compared.
    for (QAction *action : program.setupWindow().findChild<QMenuBar *>()->actions())
        titles << action->text().remove(QLatin1Char('&'));
    QVERIFY2(titles.indexOf(QStringLiteral("Zeigen")) == titles.indexOf(QStringLiteral("Anzeige")) + 1,
             qPrintable(titles.join(QLatin1Char(','))));
    // The board is showing at the start and therefore comes last, so each trigger is a real
    // change. The file is read inside the loop, which shows that each choice is written when it is
    // made.
    for (const Shown shown : {Shown::Pause, Shown::Text, Shown::Clock, Shown::Black, Shown::Board}) {
        menu.action(shown)->trigger();
        QCOMPARE(program.intermission().shown(), shown);
        QCOMPARE(storedValue("Show/Screen"), shownName(shown));
    }
    // A switch from elsewhere shows in the menu.
    program.intermission().show(Shown::Clock, QStringLiteral("Test"));
    // This switch did not go through the action, so the check mark has to follow the
    // intermission's state and not the click.
    QVERIFY(menu.action(Shown::Clock)->isChecked());
    QVERIFY(!menu.action(Shown::Black)->isChecked());
}

void TestIntermissionSwitches::messageField()
{
    Program program;
    IntermissionMenu &menu = program.intermissionMenu();
    // The dialog must open without blocking. If the action waited for it to close, trigger() would
    // not return and the test would stand still here.
    menu.messageAction()->trigger();
    QVERIFY(menu.messageDialog() && menu.messageDialog()->isVisible());
    // Both widgets are found by object name, so renaming them in the dialog breaks this test.
    auto *problem = menu.messageDialog()->findChild<QLabel *>(QStringLiteral("MessageProblem"));
    auto *button = menu.messageDialog()->findChild<QPushButton *>(QStringLiteral("ShowMessageButton"));
    QVERIFY(problem && button);

    menu.messageField()->setPlainText(QStringLiteral("eins\nzwei\ndrei\nvier"));
    // No button was pressed yet: the problem appears as soon as the text changes.
    QVERIFY(!problem->text().isEmpty());
    // A click on a text with four lines must change neither the screen nor the message. This holds
    // whether the button is disabled or its handler refuses.
    button->click();
    QCOMPARE(program.intermission().shown(), Shown::Board);
    QCOMPARE(program.intermission().message(), QString());

    menu.messageField()->setPlainText(QStringLiteral(" Siegerehrung \n14:30\n"));
    QVERIFY(problem->text().isEmpty());
    // The text arrives tidied: the spaces around the first line and the final line end are gone,
    // both in the running program and in the file.
    button->click();
    QCOMPARE(program.intermission().shown(), Shown::Text);
    QCOMPARE(program.intermission().message(), QStringLiteral("Siegerehrung\n14:30"));
    QCOMPARE(storedValue("Show/Text"), QStringLiteral("Siegerehrung\n14:30"));
}

// Changes the spin boxes, looks for the values in the file while the program still runs, then
// checks that a second program shows them in its menu.
void TestIntermissionSwitches::pauseSettingsInTheMenu()
{
    {
        Program program;
        IntermissionMenu &menu = program.intermissionMenu();
        QCOMPARE(menu.secondsPerSlide()->value(), Intermission::DefaultSecondsPerSlide);
        QCOMPARE(menu.afterMinutes()->value(), 0);
        menu.secondsPerSlide()->setValue(4);
        menu.afterMinutes()->setValue(15);
        // Set on the intermission itself and not through the menu, yet the file and the tool tip
        // of the menu's action both follow.
        program.intermission().setFolder(s_home);
        QCOMPARE(storedValue("Pause/SecondsPerSlide"), QStringLiteral("4"));
        QCOMPARE(storedValue("Pause/AfterMinutes"), QStringLiteral("15"));
        QCOMPARE(storedValue("Pause/Folder"), s_home);
        QCOMPARE(menu.folderAction()->toolTip(), s_home);
    }
    Program again;
    QCOMPARE(again.intermissionMenu().secondsPerSlide()->value(), 4);
    QCOMPARE(again.intermissionMenu().afterMinutes()->value(), 15);
    QCOMPARE(again.intermission().afterMinutes(), 15);
}

void TestIntermissionSwitches::displayKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("shown"); // "-": unchanged
    QTest::addColumn<bool>("hidden");

    QTest::newRow("p") << "p" << Qt::KeyboardModifiers() << "pause" << false;
    QTest::newRow("t") << "t" << Qt::KeyboardModifiers() << "text" << false;
    QTest::newRow("u") << "u" << Qt::KeyboardModifiers() << "clock" << false;
    QTest::newRow("s") << "s" << Qt::KeyboardModifiers() << "black" << false;
    // The same letter as the row above, so only the modifier can make the difference.
    QTest::newRow("Ctrl+s: not a switch")
        << "s" << Qt::KeyboardModifiers(Qt::ControlModifier) << "-" << false;
    QTest::newRow("q still hides, switches nothing") << "q" << Qt::KeyboardModifiers() << "-" << true;
    QTest::newRow("c still hides") << "c" << Qt::KeyboardModifiers() << "-" << true;
}

void TestIntermissionSwitches::displayKeys()
{
    QFETCH(QString, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, shown);
    QFETCH(bool, hidden);
    Program program;
    // The board only records that the window is to be visible; flushChanges() carries it over to
    // the real window. Without both, a key that hides would have nothing to hide.
    program.session().board.setVisible(windowId(), true);
    program.displayWindow().flushChanges();
    QVERIFY(program.displayWindow().isVisible());
    // Makes the starting screen certain, because a row marked "-" is compared with the board
    // below.
    program.intermission().show(Shown::Board, QStringLiteral("Test"));
    // Sent straight to the display window, so the test does not depend on which window has the
    // focus.
    QTest::keyClick(&program.displayWindow(), key.front().toLatin1(), modifiers);
    QCOMPARE(shownName(program.intermission().shown()),
             shown == QLatin1String("-") ? QStringLiteral("board") : shown);
    QCOMPARE(!program.displayWindow().isVisible(), hidden);
    // After a switch, b must lead back to the board. Rows marked "-" never left it, and some of
    // them have hidden the window, so they skip this step.
    if (shown != QLatin1String("-")) {
        QTest::keyClick(&program.displayWindow(), 'b');
        QCOMPARE(program.intermission().shown(), Shown::Board);
    }
}

// Follows the key through its life: made when the action is turned on, shown in a dialog, kept
// over a restart, and replaced after turning off and on again.
void TestIntermissionSwitches::remoteControlTurnedOn()
{
    QByteArray token;
    {
        Program program;
        // With no settings file the remote control is off, and the menu agrees.
        QVERIFY(!program.control().enabled());
        QVERIFY(!program.controlMenu().action()->isChecked());
        program.webOutput().setEnabled(true);
        program.controlMenu().action()->trigger();
        QVERIFY(program.control().enabled());
        token = program.control().token();
        QVERIFY(token.size() >= 22);
        // Shown once, with the control page's address and its QR code.
        QDialog *dialog = program.controlMenu().keyDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("ControlKey"))->text(),
                 QString::fromLatin1(token));
        const QString url = dialog->findChild<QLabel *>(QStringLiteral("ControlUrl"))->text();
        // The key stands behind the #. Browsers keep that part of an address to themselves and do
        // not send it with the request for the page.
        QVERIFY2(url.endsWith(QStringLiteral("/control#token=") + QString::fromLatin1(token)),
                 qPrintable(url));
        QCOMPARE(storedValue("Control/Enabled"), QStringLiteral("true"));
        QCOMPARE(storedValue("Control/Token").toLatin1(), token);

        // A switch the network was granted reaches the display's choice.
        Q_EMIT program.control().switchRequested({Shown::Text, QStringLiteral("Halbzeit")},
                                                 QStringLiteral("Netz 192.0.2.7"));
        QCOMPARE(program.intermission().shown(), Shown::Text);
        QCOMPARE(program.intermission().message(), QStringLiteral("Halbzeit"));
    }
    // The next start keeps the key and shows it to nobody.
    Program again;
    QVERIFY(again.control().enabled());
    QCOMPARE(again.control().token(), token);
    // The dialog belongs to the act of turning on. A program that finds the control enabled in its
    // settings must not create one.
    QVERIFY(!again.controlMenu().keyDialog());
    // Off and on again: a new key.
    again.controlMenu().action()->trigger();
    QVERIFY(!again.control().enabled());
    again.controlMenu().action()->trigger();
    // Compared with the key of the first start, which the restart had kept, so it is the turning
    // off and on that replaces it.
    QVERIFY(again.control().token() != token);
}

int main(int argc, char *argv[])
{
    // Stands in for QTEST_MAIN, because s_home must be in place before init() builds the first
    // settings path from it.
    return oxel::testing::runInOwnHome<TestIntermissionSwitches>(argc, argv, s_home);
}

#include "tst_intermissionswitches.moc"
