// "Beim Anmelden starten" against a configuration folder of the test's own
// (XDG_CONFIG_HOME): the entry writes a desktop entry that
// desktop-file-validate accepts and that starts this profile with
// --unattended --fullscreen; each profile has its own file and never
// touches another's; the check follows the file, also when it is removed
// from outside; a folder that cannot be written is told, not hidden.

#include "autostartmenu.h"
#include "platform/core/profile.h"
#include "program.h"
#include "support/ownhome.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace oxel;

namespace {
// main() hands it to runInOwnHome(). The expected paths are built on it inside functions, while a
// test runs, and not in static initialisers.
QString s_home;

// Takes the place of a real message box, so that a test can read the text and no window waits for
// a click.
class RecordingMessages final : public MessageBox
{
public:
    void showMessage(const QString &text, Icon) override { texts << text; }
    QStringList texts;
};

QString autostartFolder()
{
    return s_home + QStringLiteral("/.config/autostart");
}

// Null if the validator accepts the file, otherwise the reason. Output counts even with exit code
// 0, so a mere warning fails the test too.
QString validate(const QString &path)
{
    QProcess validator;
    // Complaints on the error channel must be in what readAll() returns.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // Also false if the program could not be started: a PC without the validator fails the test
    // instead of passing it unchecked.
    if (!validator.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run: ") + validator.errorString();
    const QString said = QString::fromUtf8(validator.readAll());
    return validator.exitCode() == 0 && said.trimmed().isEmpty() ? QString() : said;
}

// The value of the first "Exec=" line, as it stands in the file. Empty if the file cannot be
// opened or has no such line, which then fails the caller's comparison.
QString execLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}
} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and after each data row, so every one starts without entries;
    // the first !exists() checks rely on it.
    void cleanup() { QDir(autostartFolder()).removeRecursively(); }

    void entryPerProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("file");
        // The value with both layers of escaping still in it. In the quoted path $ becomes \$, and
        // the string escape of desktop files doubles that backslash, so the file holds \\$. A per
        // cent is written %%, or it would be read as the start of a field code.
        QTest::addColumn<QString>("exec");
        // The empty profile leaves no trace: no suffix in the file's name and no --profile in the
        // command.
        QTest::newRow("factory") << ""
                                 << "/usr/bin/oxel-display"
                                 << "de.oxel.display.desktop"
                                 << "/usr/bin/oxel-display --unattended --fullscreen";
        QTest::newRow("profile") << "Halle_2-b"
                                 << "/usr/bin/oxel-display"
                                 << "de.oxel.display-Halle_2-b.desktop"
                                 << "/usr/bin/oxel-display --unattended --fullscreen --profile Halle_2-b";
        // A build folder with a blank, a dollar and a per cent in its path.
        QTest::newRow("a path to quote")
            << "A"
            << "/home/x/my $build 100%/oxel-display"
            << "de.oxel.display-A.desktop"
            << "\"/home/x/my \\\\$build 100%%/oxel-display\" --unattended --fullscreen --profile A";
    }

    void entryPerProfile()
    {
        QFETCH(QString, profile);
        QFETCH(QString, program);
        QFETCH(QString, file);
        QFETCH(QString, exec);
        const AutostartEntry entry(profile, program);
        QCOMPARE(entry.filePath(), autostartFolder() + u'/' + file);
        // Building the entry and asking for its path must not write anything yet.
        QVERIFY(!entry.exists());
        QString error;
        QVERIFY2(entry.write(&error), qPrintable(error)); // the folder made on the way
        QVERIFY(entry.exists());
        QCOMPARE(execLine(entry.filePath()), exec);
        const QString said = validate(entry.filePath());
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QVERIFY(entry.remove(&error));
        QVERIFY(!entry.exists());
        QVERIFY(entry.remove(&error)); // nothing there: nothing to do
    }

    void profilesNeverTouchEachOther()
    {
        const AutostartEntry factory(QString(), QStringLiteral("/usr/bin/oxel-display"));
        const AutostartEntry one(QStringLiteral("Halle1"), QStringLiteral("/usr/bin/oxel-display"));
        const AutostartEntry two(QStringLiteral("Halle2"), QStringLiteral("/usr/bin/oxel-display"));
        QString error;
        QVERIFY(factory.write(&error) && one.write(&error) && two.write(&error));
        // Fewer than three would mean that two profiles share a file name.
        QCOMPARE(QDir(autostartFolder()).entryList(QDir::Files).size(), 3);
        QVERIFY(one.remove(&error));
        // The three file names begin alike, so a removal by prefix would take this one and
        // Halle2's along.
        QVERIFY(factory.exists());
        QVERIFY(!one.exists());
        QVERIFY(two.exists());
        QVERIFY(execLine(two.filePath()).endsWith(QLatin1String("--profile Halle2")));
    }

    void menuEntryFollowsTheFile()
    {
        QMenu menu;
        RecordingMessages messages;
        AutostartMenu autostart(
            menu, AutostartEntry(QStringLiteral("Halle1"), QStringLiteral("/usr/bin/oxel-display")),
            messages);
        QAction *action = autostart.action();
        QCOMPARE(action->text(), QStringLiteral("Beim Anmelden starten"));
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());

        // trigger() flips the check of a checkable action by itself, so the check alone proves
        // nothing: the file is asked for as well.
        action->trigger();
        QVERIFY(action->isChecked());
        QVERIFY(autostart.entry().exists());
        action->trigger();
        QVERIFY(!action->isChecked());
        QVERIFY(!autostart.entry().exists());

        // Written or removed from outside: the menu shows it when it opens.
        QString error;
        QVERIFY(autostart.entry().write(&error));
        // Still the old state: the file is not watched, the check is read anew when the menu is
        // about to show.
        QVERIFY(!action->isChecked());
        // Emitted by hand, which stands for opening the menu without putting it on the screen.
        Q_EMIT menu.aboutToShow();
        QVERIFY(action->isChecked());
        QVERIFY(QFile::remove(autostart.entry().filePath()));
        Q_EMIT menu.aboutToShow();
        QVERIFY(!action->isChecked());
        QVERIFY(messages.texts.isEmpty());
    }

    void aFolderThatCannotBeWrittenIsTold()
    {
        // A file where the folder should be.
        QVERIFY(QDir().mkpath(s_home + QStringLiteral("/.config")));
        // A plain file of the folder's name makes both creating the folder and writing below it
        // fail, for root too, which a folder without write permission would not.
        QFile blocker(autostartFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Runs also when a check ends the test early. cleanup() would leave the blocker, since it
        // removes only a folder, and the later tests could not write.
        const auto unblock = qScopeGuard([] { QFile::remove(autostartFolder()); });

        QMenu menu;
        RecordingMessages messages;
        AutostartMenu autostart(menu, AutostartEntry(QString(), QStringLiteral("/usr/bin/oxel-display")),
                                messages);
        autostart.action()->trigger();
        // The trigger had ticked the entry; after the failed write it must be back to what the
        // disk holds.
        QVERIFY(!autostart.action()->isChecked());
        QVERIFY(messages.texts.isEmpty()); // after the handler, not inside it
        // Runs the event loop until the message has come.
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.constFirst().startsWith(
                     QStringLiteral("Der Start beim Anmelden lässt sich nicht einrichten")),
                 qPrintable(messages.texts.constFirst()));
    }

    // In the program: the menu "Anzeige", for this run's profile and binary.
    void theProgramsEntry()
    {
        // Set before the Program is built, so that its entry is for this profile.
        setCurrentProfile(QStringLiteral("Halle1"));
        // The profile holds for the whole process. Declared before the Program, the guard runs
        // after the Program is destroyed, and also after a failed check.
        const auto factoryAgain = qScopeGuard([] { setCurrentProfile(QString()); });
        Program program;
        QVERIFY(program.autostart());
        QMenu *display = program.setupWindow().menu(QStringLiteral("&Anzeige"));
        QVERIFY(display->actions().contains(program.autostart()->action()));
        program.autostart()->action()->trigger();
        const QString path = autostartFolder() + QStringLiteral("/de.oxel.display-Halle1.desktop");
        QVERIFY(QFile::exists(path));
        // The test binary's path depends on the build folder, so execArgument() quotes it here;
        // the quoting itself is compared with fixed text in entryPerProfile().
        QCOMPARE(execLine(path), AutostartEntry::execArgument(QCoreApplication::applicationFilePath()) +
                                     QStringLiteral(" --unattended --fullscreen --profile Halle1"));
        program.shutDown();
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestAutostart>(argc, argv, s_home);
}

#include "tst_autostart.moc"
