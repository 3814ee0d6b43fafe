// "Save" and "Load" on real files in a temporary directory, with the real
// colour editor and layout chooser; only the dialog and the message box are
// answered by fakes.

#include "fakes.h"

#include "board/board.h"
#include "settings/configfileformat.h"
#include "settings/configfiles.h"
#include "setup/colourmodel.h"
#include "setup/layoutchooser.h"
#include "setup/previewcolours.h"
#include "support/logcapture.h"
#include "support/smallfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QDateTime>
#include <QScopeGuard>

#include <cerrno>
#include <system_error>

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace oxel;
using namespace oxel::test;
using oxel::testing::LogCapture;
using oxel::testing::SmallFileSystem;

namespace {

// Runs the configuration file code against real files in a temporary folder and checks what ends
// up on disk, in the models and in front of the operator. A test sets up the models, puts a path
// into the fake chooser, calls save or load, and then compares file bytes, a text snapshot of the
// models and the recorded messages. Each test builds its own fixture, so no state passes from one
// to the next. Failure cases expect a false return, one warning and unchanged models. Tests that
// need a full disk or a locked folder skip themselves where the system does not allow the set-up.
struct Fixture
{
    // Members are built in the order written, so the models, the chooser and the message box must
    // stand before the ConfigFiles that is constructed from them. The folder comes last and is
    // therefore removed first.
    Board board;
    PreviewColours previews;
    ColourModel colours{board, previews};
    LayoutChooser layouts;
    FakeFileChooser chooser;
    FakeMessageBox messages;
    ConfigFiles files{colours, layouts, chooser, messages};
    QTemporaryDir dir;

    Fixture()
    {
        files.setConfigFolder(dir.path());
        // Only the name is set; no Default.cfg exists on disk until a test writes or saves one.
        files.setConfigFile(dir.filePath(QStringLiteral("Default.cfg")));
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A setup that differs from the models' start in every value.
    void setUp(int seed)
    {
        // Adding the seed to each component makes two neighbouring seeds differ in every number.
        // Seed 1 with group number 1 gives 41, 48, 2; with group number 5 it gives 201, 208, 6.
        // The modulo keeps larger sums within 0 to 255.
        for (const ColourGroup group : AllColourGroups) {
            const int g = groupNumber(group);
            colours.setColour(group, Rgb{(seed + g * 40) % 256, (seed + g * 40 + 7) % 256, (seed + g) % 256});
        }
        for (int s = 0; s < CaptionSlots; ++s)
            layouts.setCaptionText(s, QStringLiteral("setup %1 slot %2").arg(seed).arg(s));
        // The tests use seeds 1 to 5, which give layouts 1 to 5. A multiple of 6 would select
        // layout 0 and so would not show a load that resets the layout.
        layouts.selectLayout(seed % 6);
    }

    // Flattens colours, layout, captions and boxes into one string, so that a single comparison
    // covers them all and a failure prints both states. The board is not part of it; tests that
    // care about the board check it separately.
    QString snapshot() const
    {
        QStringList parts;
        for (const ColourGroup g : AllColourGroups)
            for (int c = 0; c < 3; ++c)
                parts << QString::number(colours.value(g, c));
        parts << QString::number(layouts.layoutIndex());
        for (const QString &caption : layouts.captionTexts())
            parts << caption;
        // A hidden box counts as "-" whatever text it holds, so its visibility is compared too.
        for (int j = 0; j < LayoutChooser::Boxes; ++j)
            parts << (layouts.boxVisible(j) ? layouts.boxText(j) : QStringLiteral("-"));
        return parts.join(u'|');
    }
};

// The marker text keeps a file that cannot be opened apart from an empty one, which would
// otherwise both read as no bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole file, since WriteOnly truncates. A failed check here marks the test as failed
// but returns only from this helper; the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Writes until the file system takes no more byte.
void fillDisk(const QString &path)
{
    // Without a buffer each write reports at once what the file system took; with one, the error
    // would show up only at a later flush.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    // A short count or -1 ends the loop. The file stays behind after the return and keeps the
    // space occupied.
    while (file.write(block) == block.size()) {
    }
    // The last block may have failed while a smaller remainder was still free, so a single byte
    // has to be turned down as well.
    QVERIFY(file.write("f", 1) != 1);
}

// Root passes every permission check; to meet a folder that takes no new file
// as an operator does, the test gives up that override while it lasts.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        // An ordinary user is bound by the permission bits already. Nothing is dropped, so
        // m_dropped stays false and the destructor restores nothing.
        if (::geteuid() != 0) {
            m_active = true;
            return;
        }
        // On failure both flags stay false; active() then tells the test to skip instead of
        // checking a folder that root can write to anyway.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of this interface passes the capabilities as two blocks of 32 bits, and
        // CAP_DAC_OVERRIDE lies in the first. Only the effective bit is cleared; the permitted one
        // stays, which is what lets the destructor raise it again.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
        m_active = m_dropped;
    }
    ~WithoutPermissionOverride()
    {
        // Puts back the complete saved sets, but only if the constructor changed them; after a
        // failed capget m_saved would still be all zero.
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the override when it is destroyed, while the original still counts on
    // its absence.
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

    // Callers have to ask this before relying on permission bits; the constructor reports failure
    // in no other way.
    bool active() const { return m_active; }

private:
    // Process id 0 means the calling thread, so the change covers code running on the test's own
    // thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
    bool m_active = false;
};

} // namespace

// Qt Test runs the private slots one by one. A slot whose name ends in _data is not a test itself:
// it supplies the rows, and the slot of the same name without the ending runs once for each of
// them.
class TestConfigFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogsAsTheOperatorSeesThem()
    {
        Fixture f;
        f.chooser.answer = f.path("a.cfg");
        f.files.pickConfigFile(ConfigFiles::PickMode::Save);
        // An empty answer plays the cancelled dialog. The first Load still proposes a.cfg, chosen
        // just before; its cancel clears the name, which the second Load then shows.
        f.chooser.answer.reset();
        f.files.pickConfigFile(ConfigFiles::PickMode::Load);
        f.files.pickConfigFile(ConfigFiles::PickMode::Load);

        QCOMPARE(f.chooser.requests.size(), 3);
        const FileChooser::Request save = f.chooser.requests[0];
        QCOMPARE(save.form, FileChooser::Form::Save);
        QCOMPARE(save.title, QStringLiteral("Konfigurationsdatei auswählen oder anlegen"));
        QCOMPARE(save.startFolder, f.dir.path());
        QCOMPARE(save.proposedName, f.path("Default.cfg"));
        QCOMPARE(save.filterDescription, QStringLiteral("Kongifurationdateien (*.cfg)"));
        QCOMPARE(save.filterPattern, QStringLiteral("*.cfg"));
        QVERIFY(save.confirmOverwrite);
        QVERIFY(!save.existingOnly);

        const FileChooser::Request load = f.chooser.requests[1];
        QCOMPARE(load.form, FileChooser::Form::Open);
        QCOMPARE(load.title, QStringLiteral("Bestehende Konfigurationsdatei auswählen"));
        QCOMPARE(load.proposedName, f.path("a.cfg")); // the file chosen last
        QVERIFY(load.existingOnly);
        QVERIFY(load.confirmOverwrite);

        // After a cancel the next dialog proposes no name but keeps the folder.
        QCOMPARE(f.chooser.requests[2].proposedName, QString());
        QCOMPARE(f.chooser.requests[2].startFolder, f.dir.path());
        QCOMPARE(f.files.configFile(), QString());
        QVERIFY(f.messages.texts.isEmpty());
    }

    void cancelChangesNothing()
    {
        Fixture f;
        f.setUp(3);
        // This is the file the fixture proposes. A cancelled save that wrote to the proposed name
        // anyway would change these bytes.
        writeFile(f.path("Default.cfg"), "[Data01]\r\n");
        const QString before = f.snapshot();
        QVERIFY(!f.files.saveConfigFile());
        QVERIFY(!f.files.loadConfigFile());
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(readAll(f.path("Default.cfg")), QByteArray("[Data01]\r\n"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"Default.cfg"});
        QCOMPARE(f.files.configFile(), QString());
        QVERIFY(f.messages.texts.isEmpty());
    }

    void saveThenLoadRestoresEverything()
    {
        Fixture f;
        f.setUp(1);
        // Chosen to trip a careless reader or writer: blanks at both ends, empty texts, a closing
        // bracket, tags inside a caption, and umlauts together with a euro sign, which Latin-1
        // does not contain.
        const CaptionTexts awkward = {
            "  both ends  ", "",       "a]b",    "[Data05]", "x [Data03] y", "Grüße",  "ÄÖÜ äöü ß €",
            "slot 7",        "slot 8", "slot 9", " ",        "Lane1:",       "Lane2:", "",
        };
        for (int s = 0; s < CaptionSlots; ++s)
            f.layouts.setCaptionText(s, awkward[s]);
        f.layouts.selectLayout(4);
        const QString saved = f.snapshot();

        f.chooser.answer = f.path("mine.cfg");
        QVERIFY(f.files.saveConfigFile());
        const QByteArray bytes = readAll(f.path("mine.cfg"));
        // One line for the colours, one for the layout and one for each of the 14 captions make
        // 16.
        QCOMPARE(bytes.count("\r\n"), 16);
        // Each component takes three digits, padded with zeros, nine digits to a group. Seed 1
        // gives 41, 48, 2 for the first group, hence 041048002. The 4 is the layout selected
        // above, which replaced the layout 1 from setUp.
        QVERIFY(bytes.startsWith("[Data01]041048002081088003121128004161168005201208006\r\n[Data02]4\r\n"));

        // Without this change a load that did nothing would pass the comparison that follows.
        f.setUp(2); // layout 2, other colours, other captions
        QVERIFY(f.snapshot() != saved);
        QVERIFY(f.files.loadConfigFile());
        QCOMPARE(f.snapshot(), saved);
        QCOMPARE(f.files.configFile(), f.path("mine.cfg"));
        QVERIFY(f.messages.texts.isEmpty());
    }

    void loadingTheChosenLayoutRefreshesTheBoxes()
    {
        Fixture f;
        // The file names the layout that is already selected. A load that refreshed the boxes only
        // on a change of layout would leave the old captions in them.
        f.layouts.selectLayout(1);
        writeFile(f.path("l1.cfg"),
                  "[Data01]\r\n[Data02]1\r\n[Data03]\r\n[Data04]first\r\n[Data05]second\r\n");
        f.chooser.answer = f.path("l1.cfg");
        QVERIFY(f.files.loadConfigFile());
        QCOMPARE(f.layouts.layoutIndex(), 1);
        QCOMPARE(f.layouts.boxText(0), QStringLiteral("first"));
        QCOMPARE(f.layouts.boxText(1), QStringLiteral("second"));
    }

    void withoutFittingLinesColoursAndLayoutGoToZeroCaptionsStay()
    {
        Fixture f;
        f.setUp(5);
        const CaptionTexts captions = f.layouts.captionTexts();
        // One tag, but not in its place: nothing fits its position.
        writeFile(f.path("misplaced.cfg"), "[Data05]misplaced\r\n");
        f.chooser.answer = f.path("misplaced.cfg");
        // One tag anywhere at the start of a line is enough for the file to be accepted, so the
        // load succeeds although no value could be taken from it.
        QVERIFY(f.files.loadConfigFile());
        for (const ColourGroup g : AllColourGroups)
            QCOMPARE(f.colours.colour(g), Rgb{});
        // The board must follow the model, or the display would keep the old colour while the
        // editor shows zero.
        QCOMPARE(f.board[cellId(0)].foreColor, Rgb{});
        QCOMPARE(f.layouts.layoutIndex(), 0);
        QCOMPARE(f.layouts.captionTexts(), captions);
        QVERIFY(f.messages.texts.isEmpty());
    }

    void filesWithoutATagAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Exactly the largest size allowed, so it is the content and not the length that gets this
        // row refused; one byte more is tested among the failures below.
        QByteArray noise(ConfigFiles::MaxFileSize, '\0');
        quint32 x = 12345;
        for (char &c : noise) {
            // A fixed start value yields the same bytes on every run. The arithmetic wraps at 32
            // bits, and the top byte is taken because the low bits of such a generator repeat
            // after few steps.
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Einkaufsliste\r\nBrot\r\nMilch\r\n");
        QTest::newRow("random bytes") << noise;
        // A tag counts only at the start of a line, and, as the next row shows, only in its exact
        // spelling.
        QTest::newRow("tag inside a line") << QByteArray("Siehe [Data01]255255000\r\n");
        QTest::newRow("tag in other case") << QByteArray("[DATA01]255255000\r\n[data02]3\r\n");
    }
    void filesWithoutATagAreRefused()
    {
        QFETCH(QByteArray, bytes);
        Fixture f;
        f.setUp(3);
        writeFile(f.path("other.cfg"), bytes);
        const QString before = f.snapshot();
        // Kept separately because the snapshot does not cover the board.
        const Rgb digits = f.board[cellId(0)].foreColor;
        f.chooser.answer = f.path("other.cfg");
        QVERIFY(!f.files.loadConfigFile());
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.board[cellId(0)].foreColor, digits);
        QCOMPARE(f.messages.texts.size(), 1);
        QCOMPARE(f.messages.texts[0], QStringLiteral("Die Datei „%1“ ist keine Konfigurationsdatei:\n"
                                                     "sie enthält keine der Kennungen [Data01] bis [Data16].")
                                          .arg(QDir::toNativeSeparators(f.path("other.cfg"))));
        QCOMPARE(f.messages.icons[0], MessageBox::Icon::Warning);
    }

    void saveReplacesAWholeFile()
    {
        Fixture f;
        // Any old byte left behind would break the exact comparison below.
        writeFile(f.path("old.cfg"), QByteArray(5000, 'x'));
        f.chooser.answer = f.path("old.cfg");
        QVERIFY(f.files.saveConfigFile());
        ConfigFileContent content;
        // Only the captions are filled in, so the test relies on a default ConfigFileContent
        // holding the same colours and layout as untouched models.
        content.captions = f.layouts.captionTexts();
        QCOMPARE(readAll(f.path("old.cfg")), writeConfigFile(content));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"old.cfg"}); // no leftovers
    }

    void failuresSayWhichFileAndChangeNothing_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing"); // written to `name` first unless empty
        // Save makes the configuration folder itself when it is missing, but not the folder of
        // some other chosen path; the test checks afterwards that "missing" was not created.
        QTest::newRow("save into a missing folder") << true << "missing/x.cfg" << QByteArray();
        QTest::newRow("save over a folder") << true << "folder.cfg" << QByteArray();
        QTest::newRow("load a missing file") << false << "gone.cfg" << QByteArray();
        QTest::newRow("load a folder") << false << "folder.cfg" << QByteArray();
        QTest::newRow("load a huge file")
            << false << "huge.cfg" << QByteArray(ConfigFiles::MaxFileSize + 1, '\n');
        // Opening a pipe for reading waits for a writer: it must be refused;
        // saving would replace it with a file.
        QTest::newRow("load a named pipe") << false << "pipe.cfg" << QByteArray();
        QTest::newRow("save over a named pipe") << true << "pipe.cfg" << QByteArray();
    }
    void failuresSayWhichFileAndChangeNothing()
    {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        Fixture f;
        f.setUp(4);
        // Made for every row, because two rows use the folder as their target and the check at the
        // end expects it to have survived in each.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.cfg")));
        const QString path = f.dir.filePath(name);
        if (!existing.isEmpty())
            writeFile(path, existing);
        if (name == QLatin1String("pipe.cfg"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QString before = f.snapshot();

        f.chooser.answer = path;
        // Starts only now, right before the call under test, so that messages from the set-up
        // cannot enter the comparison.
        const LogCapture log({QStringLiteral("oxel.settings")});
        QVERIFY(!(save ? f.files.saveConfigFile() : f.files.loadConfigFile()));
        QCOMPARE(f.messages.texts.size(), 1);
        // The log keeps what the message box showed.
        QCOMPARE(log.texts(QtWarningMsg, QStringLiteral("oxel.settings")), f.messages.texts);
        QVERIFY2(f.messages.texts[0].contains(QDir::toNativeSeparators(path)),
                 qPrintable(f.messages.texts[0]));
        QCOMPARE(f.messages.icons[0], MessageBox::Icon::Warning);
        QCOMPARE(f.snapshot(), before);
        QVERIFY(QFileInfo(f.dir.filePath("folder.cfg")).isDir());
        QVERIFY(!QFileInfo::exists(f.dir.filePath("missing")));
        if (name == QLatin1String("pipe.cfg")) {
            // Looks at the file's type with stat, since opening the pipe would block. It must
            // still be a pipe, not a regular file that took over its name.
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        }
    }

    // Before the first Save has made the configuration folder, Load opens in
    // the home folder (not in the folder the program was started from);
    // once the folder is there, in it.
    void loadOpensInTheFolderOnceItExists()
    {
        Fixture f;
        const QString home = f.path("home");
        QVERIFY(QDir().mkpath(home));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        // A failing check returns from the test at once; the guard restores HOME on that path too,
        // so later tests do not inherit the temporary one.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const QString folder = QDir(home).filePath(QStringLiteral("Documents/Oxel-PCDC"));
        f.files.setConfigFolder(folder);
        f.files.setConfigFile(QDir(folder).filePath(QStringLiteral("Default.cfg")));

        f.files.pickConfigFile(ConfigFiles::PickMode::Load);
        QCOMPARE(f.chooser.requests.size(), 1);
        QCOMPARE(f.chooser.requests[0].startFolder, home);
        // While the folder is missing only the bare file name is proposed; once it exists, the
        // last check expects the full path.
        QCOMPARE(f.chooser.requests[0].proposedName, QStringLiteral("Default.cfg"));

        // The Load above had no answer and counted as cancelled, which cleared the file name, so
        // it has to be set again.
        f.files.setConfigFile(QDir(folder).filePath(QStringLiteral("Default.cfg")));
        f.chooser.answer = f.files.configFile();
        QVERIFY(f.files.saveConfigFile());
        f.files.pickConfigFile(ConfigFiles::PickMode::Load);
        // The recorded requests are the first Load, the Save and the second Load, in that order.
        QCOMPARE(f.chooser.requests.size(), 3);
        QCOMPARE(f.chooser.requests[1].startFolder, folder); // Save starts there, making it
        QCOMPARE(f.chooser.requests[2].startFolder, folder);
        QCOMPARE(f.chooser.requests[2].proposedName, QDir(folder).filePath(QStringLiteral("Default.cfg")));
    }

    // On a fresh account not even the documents folder exists.
    void saveCreatesTheMissingFolders()
    {
        Fixture f;
        // Three levels are missing below the temporary folder, so making just the last one would
        // not be enough.
        const QString folder = f.path("home/Documents/Oxel-PCDC");
        const QString file = QDir(folder).filePath(QStringLiteral("Default.cfg"));
        f.files.setConfigFolder(folder);
        f.files.setConfigFile(file);
        f.chooser.answer = file;
        QVERIFY(f.files.saveConfigFile());
        ConfigFileContent content;
        content.captions = f.layouts.captionTexts();
        QCOMPARE(readAll(file), writeConfigFile(content));
        QVERIFY(f.messages.texts.isEmpty());
    }

    void saveOnAFullDiskKeepsTheOldFile()
    {
        Fixture f;
        const QString mountPoint = f.path("disk");
        QVERIFY(QDir().mkdir(mountPoint));
        // Declared after the fixture and so destroyed before it, while the temporary folder with
        // the mount point still exists.
        const SmallFileSystem disk(mountPoint, 64);
        if (!disk.mounted())
            QSKIP(
                qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); run as root to fill a disk")
                               .arg(disk.error())));
        const QString old = QDir(mountPoint).filePath(QStringLiteral("old.cfg"));
        const QString fresh = QDir(mountPoint).filePath(QStringLiteral("new.cfg"));
        // Has to be written before the disk is filled; afterwards there would be no room for it.
        writeFile(old, "[Data01]255000000\r\n");
        fillDisk(QDir(mountPoint).filePath(QStringLiteral("filler")));
        // Hidden files are listed as well, so a temporary file with a leading dot would be noticed
        // in the comparison at the end.
        const QStringList entries = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);

        // Covers both an existing target, which must keep its content, and a new one, which must
        // not remain as an empty or partial file.
        for (const QString &path : {old, fresh}) {
            // The fake collects messages across calls, so the second round would otherwise count
            // two.
            f.messages.texts.clear();
            f.chooser.answer = path;
            QVERIFY(!f.files.saveConfigFile());
            QCOMPARE(f.messages.texts.size(), 1);
            // The expected reason is the system's own text for ENOSPC, so a general failure text
            // would not pass.
            QCOMPARE(f.messages.texts[0],
                     QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden:\n%2")
                         .arg(QDir::toNativeSeparators(path),
                              QString::fromStdString(std::generic_category().message(ENOSPC))));
        }
        QCOMPARE(readAll(old), QByteArray("[Data01]255000000\r\n"));
        QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), entries);
    }

    void saveReplacesByRenameWhereTheFolderAllows_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::newRow("folder writable: renamed over the old file") << true;
        QTest::newRow("only the file writable: written in place") << false;
    }
    void saveReplacesByRenameWhereTheFolderAllows()
    {
        QFETCH(bool, folderWritable);
        Fixture f;
        const QString folder = f.path("setups");
        QVERIFY(QDir().mkdir(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("mine.cfg"));
        const QString link = f.path("link.cfg"); // a second name of the old file
        writeFile(path, "[Data01]old\r\n");
        // Both names share one file. Writing in place therefore shows the new bytes under the
        // second name too, while a rename gives only the first name a new file. The second name
        // lies outside the folder that gets locked.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        // Read and execute keep the folder listable and its files reachable. Without write
        // permission no entry can be created, renamed or removed in it, which leaves writing into
        // the existing file as the only way to save.
        QVERIFY(QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                        (folderWritable ? QFileDevice::WriteOwner : QFileDevice::Permissions())));
        // Gives the owner read, write and execute again on every way out of the test, since a
        // folder without write permission could not be emptied during clean-up.
        const auto unlock =
            qScopeGuard([&] { QFile::setPermissions(folder, QFileDevice::Permissions(0x7000)); });
        // Taken only after the set-up and declared last, so the override returns before the folder
        // is unlocked and the fixture is removed.
        const WithoutPermissionOverride asOperator;
        if (!asOperator.active())
            QSKIP("cannot give up the permission override of root here");

        f.chooser.answer = path;
        QVERIFY2(f.files.saveConfigFile(), qPrintable(f.messages.texts.join(u'\n')));
        ConfigFileContent content;
        content.captions = f.layouts.captionTexts();
        QCOMPARE(readAll(path), writeConfigFile(content));
        // A rename leaves the old file, still reachable by its second name, as it was.
        QCOMPARE(readAll(link), folderWritable ? QByteArray("[Data01]old\r\n") : writeConfigFile(content));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"mine.cfg"});
    }

    void leftoversOfCutShortSavesAreRemoved()
    {
        Fixture f;
        // The first two fields describe a file placed beside the target; "old" sets its time back
        // and "removed" is what the save is expected to do with it.
        struct Entry
        {
            const char *name;
            QByteArray content;
            bool old;
            bool removed;
        };
        // The rows to be removed add six letters to the target's name, are an hour old, and are
        // empty or begin like a configuration file. A recent time, a digit, a seventh letter,
        // foreign text or another base name each spares a file. "backup" and "Backup" have six
        // letters too and must survive.
        const Entry entries[] = {
            {"Default.cfg.aBcDeF", "[Data01]255255", true, true},
            {"Default.cfg.QwErTy", "", true, true},
            {"Default.cfg.xYzAbC", "[Data01]", false, false}, // another save may be at work
            {"Default.cfg.backup", "[Data01]255255000\r\n", true, false},
            {"Default.cfg.Backup", "[Data01]255255000\r\n", true, false},
            {"Default.cfg.kOPie1", "[Data01]", true, false},
            {"Default.cfg.MnOpQr", "Notizen", true, false},
            {"Default.cfg.aBcDeFg", "[Data01]", true, false},
            {"Other.cfg.aBcDeF", "[Data01]", true, false},
        };
        for (const Entry &e : entries) {
            QFile file(f.path(e.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(e.content), e.content.size());
            QVERIFY(file.flush()); // so the close does not touch the time again
            // Moves the time back by 3600 seconds, one hour; the other files keep the present time
            // and stand for a save still in progress.
            if (e.old)
                QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }
        f.chooser.answer = f.path("Default.cfg");
        QVERIFY(f.files.saveConfigFile());
        // The two flags must be opposite: a file marked as removed may no longer exist, and one
        // not marked must still be there. The file name is printed on failure.
        for (const Entry &e : entries)
            QVERIFY2(QFileInfo::exists(f.path(e.name)) != e.removed, e.name);
    }
};

// Starts the tests with a QCoreApplication, so they run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
