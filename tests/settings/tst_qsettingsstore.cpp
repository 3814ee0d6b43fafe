// The key/value store on a real QSettings file in a temporary directory.

#include "platform/core/qsettingsstore.h"
#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <new>

#include <sys/stat.h>

using namespace oxel;
using oxel::testing::LogCapture;

namespace {

// Gives a fresh store on the given path, with nothing carried over in the object itself. Tests let
// one store go out of scope and open a second on the same path, as a program does at its next
// start.
std::unique_ptr<QSettingsStore> openStore(const QString &file)
{
    // The store takes ownership of the QSettings. The INI format is named outright, so the path is
    // taken as it stands and no organisation or application name is needed.
    return std::make_unique<QSettingsStore>(std::make_unique<QSettings>(file, QSettings::IniFormat));
}

} // namespace

// Each test works in a QTemporaryDir of its own, so no settings file passes from one test or data
// row to the next.
class TestQSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingKeyGivesDefaultEmptyTextStaysEmpty()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        {
            auto store = openStore(file);
            QCOMPARE(store->read("Settings", "data06", "Laufzeit:"), QStringLiteral("Laufzeit:"));
            // An empty text is a value like any other: the key must exist afterwards, or the read
            // below would fall back to "Laufzeit:".
            QVERIFY(store->write("Settings", "data06", QString()));
            QVERIFY(store->sync());
        }
        auto store = openStore(file);
        // QCOMPARE takes a null and an empty QString as equal, so this checks for no text, not for
        // which of the two comes back.
        QCOMPARE(store->read("Settings", "data06", "Laufzeit:"), QString());
        QCOMPARE(store->read("Settings", "data07", "Startnummer:"), QStringLiteral("Startnummer:"));
    }

    void textsComeBackAsText_data()
    {
        // Each row is a text that INI syntax or the variant notation of QSettings could turn into
        // something else on the way to the file and back.
        QTest::addColumn<QString>("text");
        // Blanks around an unquoted INI value are trimmed when it is read.
        QTest::newRow("blanks at both ends") << "  a  ";
        QTest::newRow("comma, would be a list") << "a, b,c";
        // The doubled backslashes put a backslash and a zero into the text, not a NUL byte.
        QTest::newRow("variant marker") << "@Variant(\\0\\0\\0\\x7f)";
        QTest::newRow("byte array marker") << "@ByteArray(x)";
        QTest::newRow("invalid marker") << "@Invalid()";
        QTest::newRow("point marker") << "@Point(1 2)";
        QTest::newRow("quotes") << "\"quoted\"";
        QTest::newRow("INI syntax") << "#x ;y =z [Settings]";
        QTest::newRow("backslash") << "C:\\temp\\";
        QTest::newRow("line break") << "one\ntwo";
        QTest::newRow("umlauts and euro") << "Grüße € ß";
        // Taken as a number, this would come back as "32", without its leading zero.
        QTest::newRow("looks like a number") << "032";
        QTest::newRow("looks like a bool") << "true";
    }
    void textsComeBackAsText()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        {
            auto store = openStore(file);
            QVERIFY(store->write("Settings", "data06", text));
            QVERIFY(store->sync());
        }
        // The default differs from every row, so a value that got lost cannot pass for one that
        // was kept.
        QCOMPARE(openStore(file)->read("Settings", "data06", "default"), text);
    }

    void handWrittenValuesAreReadAsTheirText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Written past the store, so nothing is quoted or escaped. QSettings by itself takes the
        // bare comma in data06 for a list of two entries; the store has to hand out the single
        // text "a, b".
        ini.write("[Settings]\ndata06=a, b\ndata07=\ndata20=032\n");
        ini.close();
        auto store = openStore(file);
        QCOMPARE(store->read("Settings", "data06", "x"), QStringLiteral("a, b"));
        // A key with nothing after the equals sign is present but empty, so the default "x" must
        // not appear.
        QCOMPARE(store->read("Settings", "data07", "x"), QString());
        QCOMPARE(store->read("Settings", "data20", "000"), QStringLiteral("032"));
    }

    // The file may hold the broker's password: whether the store makes it or
    // a hand-edited one was there, after a sync only its owner may read it.
    void fileIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("after");
        QTest::newRow("made by the store") << -1 << 0600;
        QTest::newRow("hand-edited, readable by all") << 0644 << 0600;
        QTest::newRow("open to everyone") << 0666 << 0600;
        QTest::newRow("owner-only already") << 0600 << 0600;
    }

    void fileIsReadableByItsOwnerOnly()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        // The file lies in a subfolder that does not exist yet. In the row without a file nobody
        // creates it beforehand, so the write has to succeed without it.
        const QString file = dir.filePath(QStringLiteral("OxelPCD/s.ini"));
        if (before >= 0) {
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Mqtt]\nPassword=geheim\n");
            f.close();
            // The mode is set explicitly, because the one a new file gets depends on the umask of
            // whoever runs the test.
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(before)) == 0);
        }
        {
            auto store = openStore(file);
            QVERIFY(store->write("Mqtt", "Password", "geheim"));
            QVERIFY(store->sync());
        }
        struct stat st = {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600.
        QCOMPARE(int(st.st_mode & 07777), after);
        QCOMPARE(openStore(file)->read("Mqtt", "Password", {}), QStringLiteral("geheim"));

        // Written again (through a new file put in its place), it stays so.
        {
            auto store = openStore(file);
            QVERIFY(store->write("Mqtt", "Password", "anders"));
            QVERIFY(store->sync());
        }
        // Looked up by path again, as the name may now belong to a different file than the one
        // examined above.
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), after);
    }

    void storeThatIsOnlyReadMakesNoFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        auto store = openStore(file);
        QCOMPARE(store->read("Settings", "data06", "Laufzeit:"), QStringLiteral("Laufzeit:"));
        // With nothing written, a sync succeeds and still has no reason to create a file.
        QVERIFY(store->sync());
        QVERIFY(!QFileInfo::exists(file));
    }

    void unwritableStoreReportsFailure()
    {
        QTemporaryDir dir;
        // A regular file where the store's folder would have to be.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        auto store = openStore(blocker + QStringLiteral("/s.ini"));
        // The result is not checked here: what counts is that the following sync reports the
        // failure.
        store->write("Settings", "data01", "255255000");
        // Capturing starts after the write, so the single warning expected below is the one from
        // the sync.
        const LogCapture log({QStringLiteral("oxel.settings")});
        QVERIFY(!store->sync());
        const QStringList warnings = log.texts(QtWarningMsg, QStringLiteral("oxel.settings"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(blocker + QStringLiteral("/s.ini")), qPrintable(warnings[0]));
        // What the setup window shows.
        QVERIFY2(store->problem().contains(blocker + QStringLiteral("/s.ini")), qPrintable(store->problem()));
    }

    void fileThatQSettingsThrowsOnReadsAsMissing()
    {
        // Qt 6.11 throws std::bad_alloc out of every look into this file (a
        // variant list that claims 2^31 entries, as in tests/fuzz/corpus);
        // 6.4 and 6.8 read the variant as an empty list.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\ndata06=Laufzeit:\ndata20=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        f.close();

        // Capturing starts before the store is opened, since the exception may already come up
        // there and not only at the first read.
        const LogCapture log({QStringLiteral("oxel.settings")});
        auto store = openStore(file);
        const QString data20 = store->read("Settings", "data20", "000");
        const QString data06 = store->read("Settings", "data06", "default");
        const QStringList warnings = log.texts(QtWarningMsg, QStringLiteral("oxel.settings"));
        // The warnings tell which way this Qt release goes. Without one the file was read: data20
        // is present but has no text, so it gives an empty string and not "000", and data06 is
        // intact.
        if (warnings.isEmpty()) {
            QCOMPARE(data20, QString());
            QCOMPARE(data06, QStringLiteral("Laufzeit:"));
        } else {
            // Once, whatever is read: every look fails alike.
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings[0].contains(file), qPrintable(warnings[0]));
            QCOMPARE(data20, QStringLiteral("000"));
            QCOMPARE(data06, QStringLiteral("default"));
        }
    }

    void storeThatThrowsOnSyncReportsFailure()
    {
        // The same on every release: a format whose reader throws once the
        // file has changed on disk, which sync() reads again before writing.
        static bool readerThrows = false;
        // A format stays registered until the process ends, so this is done once, however often
        // the test runs.
        static const QSettings::Format throwing = QSettings::registerFormat(
            QStringLiteral("throwing"),
            [](QIODevice &, QSettings::SettingsMap &) {
                if (readerThrows)
                    throw std::bad_alloc();
                return true;
            },
            [](QIODevice &, const QSettings::SettingsMap &) { return true; });
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.throwing"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // The flag outlives the function. A run that returned early at a failed check may have
        // left it set, and the store must open with a reader that works.
        readerThrows = false;
        QSettingsStore store(std::make_unique<QSettings>(file, throwing));
        QVERIFY(store.write("Settings", "data06", "Zeit:"));
        // Appending makes the empty file 15 bytes long, so the change shows in its size and does
        // not hang on the resolution of the time stamp.
        QVERIFY(f.open(QIODevice::Append));
        f.write("changed on disk");
        f.close();
        readerThrows = true;
        const LogCapture log({QStringLiteral("oxel.settings")});
        QVERIFY(!store.sync());
        // Reset while the store still exists, so anything it does with the file on its destruction
        // meets a reader that works.
        readerThrows = false;
        const QStringList warnings = log.texts(QtWarningMsg, QStringLiteral("oxel.settings"));
        QVERIFY(!warnings.isEmpty());
        // The number of warnings is left open here, but each one has to name the file.
        for (const QString &warning : warnings)
            QVERIFY2(warning.contains(file), qPrintable(warning));
    }
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestQSettingsStore)
#include "tst_qsettingsstore.moc"
