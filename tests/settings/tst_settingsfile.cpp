// The settings file as a venue PC may have it: a link into a managed
// folder, or by mistake a FIFO, a directory, a link to one of them, a file
// far too large, a file that Qt would decode as binary data. Real files in a
// temporary directory, opened as the program opens its store; never a device.

#include "platform/core/qsettingsstore.h"
#include "platform/core/settingsfilecheck.h"
#include "platform/core/usersettings.h"
#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace oxel;
using oxel::testing::LogCapture;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What lstat says the path is: its type bits and size.
QPair<mode_t, qint64> kindAndSize(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, -1};
    return {st.st_mode & S_IFMT, qint64(st.st_size)};
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The store is where QSettings would keep it, so an upgrade finds the setup.
    void storeIsWhereQSettingsKeepsIt()
    {
        for (const QString &profile : {QString(), QStringLiteral("Halle-2")}) {
            const QString app =
                profile.isEmpty() ? QStringLiteral("OxelPCD") : QStringLiteral("OxelPCD-") + profile;
            QCOMPARE(userSettingsFile(profile),
                     QSettings(QSettings::NativeFormat, QSettings::UserScope, app, app).fileName());
        }
    }

    // What must never be read as a file nor replaced. Each row makes the
    // odd thing at the store's path inside the temporary folder.
    void oddStoreIsNeitherReadNorReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("directory") << "dir";
        QTest::newRow("link to a FIFO") << "link-fifo";
        QTest::newRow("link to a directory") << "link-dir";
        QTest::newRow("link to nothing") << "link-none";
        QTest::newRow("far too large") << "large";
    }
    void oddStoreIsNeitherReadNorReplaced()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("OxelPCD.conf"));
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(folder));
        auto linkTo = [&](const QString &target) {
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(store).constData()),
                     0);
        };
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
        else if (kind == "dir")
            QVERIFY(QDir().mkpath(store));
        else if (kind == "link-fifo")
            linkTo(fifo);
        else if (kind == "link-dir")
            linkTo(folder);
        else if (kind == "link-none")
            linkTo(dir.filePath(QStringLiteral("gone/OxelPCD.conf")));
        else // a valid setup, padded past any size a setup can have
            writeFile(store, "[Settings]\ndata01=001002003\n[Pad]\npad=" +
                                 QByteArray(int(MaxSettingsFileSize), 'x') + '\n');
        const auto before = kindAndSize(store);

        const LogCapture log({QStringLiteral("oxel.settings")});
        {
            // Opening a FIFO for reading would wait here for a writer, for good.
            QSettingsStore opened(openSettingsFile(store));
            QCOMPARE(opened.read("Settings", "data01", "255255000"), QStringLiteral("255255000"));
            QVERIFY(opened.write("Settings", "data01", "009009009"));
            QVERIFY(!opened.sync());
            QVERIFY2(opened.problem().contains(store), qPrintable(opened.problem()));
            // The run goes on with its setup in memory: a later open of the store reads it back.
            QCOMPARE(QSettingsStore(openSettingsFile(store)).read("Settings", "data01", {}),
                     QStringLiteral("009009009"));
        }
        const QStringList warnings = log.texts(QtWarningMsg, QStringLiteral("oxel.settings"));
        QCOMPARE(warnings.size(), 1); // once, though opened twice
        QVERIFY2(warnings[0].contains(store), qPrintable(warnings[0]));
        QCOMPARE(kindAndSize(store), before);
        QCOMPARE(kindAndSize(fifo).first, mode_t(S_IFIFO));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
    }

    // People keep settings in managed folders: a link to a regular file is
    // read and written through, atomically in the target's folder, and stays a link.
    void linkToARegularFileIsWrittenThrough()
    {
        QTemporaryDir dir;
        const QString managed = dir.filePath(QStringLiteral("managed"));
        QVERIFY(QDir().mkpath(managed));
        const QString target = QDir(managed).filePath(QStringLiteral("display.conf"));
        writeFile(target, "[Settings]\ndata01=001002003\n");
        const QString store = dir.filePath(QStringLiteral("OxelPCD.conf"));
        QCOMPARE(::symlink("managed/display.conf", QFile::encodeName(store).constData()), 0);
        {
            QSettingsStore opened(openSettingsFile(store));
            QCOMPARE(opened.read("Settings", "data01", {}), QStringLiteral("001002003"));
            QVERIFY(opened.write("Settings", "data01", "004005006"));
            QVERIFY(opened.sync());
            QCOMPARE(opened.problem(), QString());
        }
        QCOMPARE(kindAndSize(store).first, mode_t(S_IFLNK));
        QCOMPARE(QFileInfo(store).symLinkTarget(), target);
        QVERIFY(contents(target).contains("data01=004005006"));
        QCOMPARE(QDir(managed).entryList(QDir::Files | QDir::Hidden), QStringList{"display.conf"});
    }

    // Qt follows the length fields of a binary value (gigabytes in a corrupt
    // file; Qt 6.11 throws from every look): such a file is not handed to
    // it, nor written over, on any release.
    void fileWithABinaryValueIsNotOpened()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("OxelPCD.conf"));
        const QByteArray text =
            "[Settings]\ndata06=Laufzeit:\ndata20=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n";
        writeFile(store, text);
        QSettingsStore opened(openSettingsFile(store));
        QCOMPARE(opened.read("Settings", "data06", "default"), QStringLiteral("default"));
        QVERIFY(opened.write("Settings", "data06", "Zeit:"));
        QVERIFY(!opened.sync());
        QVERIFY(!opened.problem().isEmpty());
        QCOMPARE(contents(store), text);
    }

    // Every way QSettings' INI reader could arrive at a binary value, and
    // texts this program writes that only look alike.
    void binaryValuesAreFoundHoweverWritten_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("binary");
        QTest::newRow("plain") << QByteArray("[S]\nk=@Variant(\\0)\n") << true;
        QTest::newRow("date and time") << QByteArray("k=@DateTime(\\0)") << true;
        QTest::newRow("after blanks") << QByteArray("k = \t@Variant(x)") << true;
        QTest::newRow("in quotes") << QByteArray("k=\"@Variant(x)\"") << true;
        QTest::newRow("after an empty quote") << QByteArray("k=\"\" @Variant(x)") << true;
        QTest::newRow("list element") << QByteArray("k=a,@Variant(x)") << true;
        QTest::newRow("hex escape") << QByteArray("k=\\x40Variant(x)") << true;
        QTest::newRow("hex escape beyond 16 bits") << QByteArray("k=\\x10040Variant(x)") << true;
        QTest::newRow("octal escape") << QByteArray("k=\\100Variant(x)") << true;
        QTest::newRow("escaped letters") << QByteArray("k=@\\x56\\141riant(x)") << true;
        QTest::newRow("line continued") << QByteArray("k=\\\n@Variant(x)") << true;
        QTest::newRow("unknown escape skipped") << QByteArray("k=\\q@Variant(x)") << true;
        QTest::newRow("stored text beginning with @") << QByteArray("k=@@Variant(x)") << false;
        QTest::newRow("byte array") << QByteArray("k=@ByteArray(x)") << false;
        QTest::newRow("inside a caption") << QByteArray("k=Lauf @Variant(x)") << false;
        QTest::newRow("in a key") << QByteArray("@Variant(x)k=1") << true; // errs on the safe side
        QTest::newRow("cut short") << QByteArray("k=@Varian") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void binaryValuesAreFoundHoweverWritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, binary);
        QCOMPARE(holdsSerialisedValue(text), binary);
    }

    // What this program writes never looks like a binary value, whatever the operator typed.
    void storedTextsAreNeverTakenForBinary()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("OxelPCD.conf"));
        const QStringList texts = {"@Variant(\\0\\0)", "@DateTime(x)", " @Variant(x)", "\"@Variant(x)\"",
                                   "\\x40Variant(",    "Grüße € ß",    "\t@Variant(x)"};
        {
            QSettingsStore opened(openSettingsFile(store));
            for (int i = 0; i < texts.size(); ++i)
                QVERIFY(opened.write("Settings", QStringLiteral("data%1").arg(i + 6), texts[i]));
            QVERIFY(opened.sync());
        }
        QCOMPARE(checkSettingsFile(store).verdict, SettingsFileCheck::Verdict::Usable);
        QSettingsStore again(openSettingsFile(store));
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(again.read("Settings", QStringLiteral("data%1").arg(i + 6), {}), texts[i]);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
