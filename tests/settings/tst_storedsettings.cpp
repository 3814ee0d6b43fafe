// The settings store between runs, on a real QSettings file and a real
// documents folder in a temporary directory. The serial port is a fake that
// only records what it was asked to open: a test must never open a device.

#include "fakes.h"
#include "support/logcapture.h"

#include "platform/core/qsettingsstore.h"
#include "platform/seams/serialportseam.h"
#include "platform/seams/textmeasurer.h"
#include "settings/configfiles.h"
#include "settings/storedsettings.h"
#include "setup/session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using namespace oxel::test;
using oxel::testing::LogCapture;

namespace {

// Every open() succeeds and no data ever arrives, so a restore that selects a port takes the
// success path without touching hardware.
class RecordingPort final : public SerialPortSeam
{
public:
    QList<int> opened; // the port number of every open()

    qint64 bytesWaiting() override { return 0; }
    int readByte() override { return -1; }
    bool isOpen() const override { return m_open; }
    bool close() override
    {
        m_open = false;
        return true;
    }
    // The number is only remembered here and enters the list at open(), so a port opened before it
    // was named is recorded as 0.
    void setPortName(int portNumber) override { m_number = portNumber; }
    bool clear() override { return true; }
    bool setSettings(const LineSettings &) override { return true; }
    bool open() override
    {
        opened.append(m_number);
        m_open = true;
        return true;
    }
    bool reopen() override { return false; }
    QStringList describePorts() override { return {}; }
    QString errorText() const override { return {}; }

private:
    bool m_open = false;
    int m_number = 0;
};

// Sizes follow from character count and size alone, so no font is needed: six characters at size 2
// are 120 wide and 40 high.
class FixedMeasurer final : public TextMeasurer
{
public:
    double textWidth(const QString &text, int size) override { return double(text.size()) * size * 10.0; }
    double textHeight(const QString &, int size) override { return size * 20.0; }
};

// One run of the program: its models, the store on `settingsFile`, and the
// documents folder `documents`.
struct Run
{
    // Members are built in the order declared: the port, measurer and message box must precede the
    // session made from them, and the session and chooser must precede files.
    RecordingPort port;
    FixedMeasurer measurer;
    FakeMessageBox messages;
    Session session{port, measurer, messages};
    FakeFileChooser chooser;
    ConfigFiles files{session.colours, session.layouts, chooser, messages};
    QSettingsStore store;

    // The whole start happens in the constructor, so a finished Run shows the restored state.
    // Closing is not imitated: a test that wants the setup kept calls storeSettings itself.
    Run(const QString &settingsFile, const QString &documents)
        : store(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))
    {
        restoreSettings(store, session, files, documents);
    }
};

// In slot order, the order captionTexts() is compared in; slot 8, for example, is the second "Lane
// 2" style caption text, stored under data14.
const CaptionTexts FactoryCaptions = {
    "Laufzeit:", "Startnummer:", "Laufzeit:", "Startnummer:", "Laufzeit:", "Speed:", "Lauf A",
    "Lane 1",    "Lane 2",       "Startnr:",  "Startnr:",     "Lane1:",    "Lane2:", "1. Vorlauf",
};

// Puts all groups into one string, "r,g,b" per group with a blank between groups, so a single
// comparison covers every channel and a failure prints them all.
QString sliders(const ColourModel &colours)
{
    QStringList v;
    for (const ColourGroup g : AllColourGroups)
        v << QStringLiteral("%1,%2,%3")
                 .arg(colours.value(g, 0))
                 .arg(colours.value(g, 1))
                 .arg(colours.value(g, 2));
    return v.join(u' ');
}

// Takes only the key lines, as the section header is added here. The file is closed on return, so
// the bytes are on disk before a Run reads them. A failed check leaves this helper only, not the
// calling test.
void writeIni(const QString &path, const QByteArray &settingsSection)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\n" + settingsSection);
}

} // namespace

class TestStoredSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartShowsTheFactorySetup()
    {
        QTemporaryDir dir;
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkdir(documents));
        Run run(dir.filePath(QStringLiteral("s.ini")), documents);

        QCOMPARE(sliders(run.session.colours), QStringLiteral("255,255,0 0,0,0 200,200,0 50,50,0 0,0,0"));
        // Every group repainted, also those whose values equal the sliders' start.
        QCOMPARE(run.session.colours.valueLabel(ColourGroup::DigitsBack, 0), QStringLiteral("R:0"));
        QCOMPARE(run.session.board[cellId(0)].foreColor, (Rgb{255, 255, 0}));
        QCOMPARE(run.session.layouts.captionTexts(), FactoryCaptions);
        QCOMPARE(run.session.link.portIndex(), 0);
        // Port index 0 means no port, so the start must not open anything.
        QVERIFY(run.port.opened.isEmpty());
        QCOMPARE(run.session.layouts.layoutIndex(), 0);
        QCOMPARE(run.session.layouts.boxText(0), QStringLiteral("Laufzeit:"));

        const QString folder = QDir(documents).filePath(QStringLiteral("Oxel-PCDC"));
        QCOMPARE(run.files.configFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(run.files.configFile(), QDir(folder).filePath(QStringLiteral("Default.cfg")));
        QVERIFY(!QFileInfo::exists(run.files.configFile())); // only proposed, never written
    }

    // The first run lives in its own block, so it is gone before the file is looked at and started
    // from again. The raw look pins the stored format, which a round trip alone would not notice
    // changing.
    void closeThenStartAgainKeepsTheSetup()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        CaptionTexts captions;
        {
            Run run(ini, dir.path());
            for (const ColourGroup group : AllColourGroups) {
                const int g = groupNumber(group);
                // Each channel gets a different value within 0 to 255, so swapped channels or
                // groups show up: group 1 becomes 1,7,251 and group 5 becomes 5,35,255.
                run.session.colours.setColour(group, Rgb{g, 7 * g, 250 + g});
            }
            // Blanks at both ends, a comma and a letter outside ASCII all need quoting or escaping
            // in an INI file, and must come back unchanged.
            for (int s = 0; s < CaptionSlots; ++s)
                run.session.layouts.setCaptionText(s, QStringLiteral(" slot %1 ]@, ä ").arg(s));
            run.session.layouts.setCaptionText(8, QString()); // emptied by the operator
            run.session.link.selectPort(3);
            run.session.layouts.selectLayout(2);
            captions = run.session.layouts.captionTexts();
            QVERIFY(storeSettings(run.store, run.session));
        }
        QSettings raw(ini, QSettings::IniFormat);
        // Two digits of port, then one of layout: port 3 and layout 2 give "032".
        QCOMPARE(raw.value("Settings/data20").toString(), QStringLiteral("032"));
        // Three digits per channel, padded with zeros: 1, 7 and 251 give "001007251".
        QCOMPARE(raw.value("Settings/data01").toString(), QStringLiteral("001007251"));
        QCOMPARE(raw.value("Settings/data05").toString(), QStringLiteral("005035255"));
        // Captions start at data06, so the emptied slot 8 is data14. A missing key would read as
        // empty too; the count of keys below tells the two apart.
        QCOMPARE(raw.value("Settings/data14").toString(), QString());
        QCOMPARE(raw.childKeys().size() + raw.childGroups().size(), 1);
        raw.beginGroup("Settings");
        // Five colours, fourteen captions and the code for port and layout.
        QCOMPARE(raw.childKeys().size(), 20);
        raw.endGroup();

        Run again(ini, dir.path());
        QCOMPARE(sliders(again.session.colours),
                 QStringLiteral("1,7,251 2,14,252 3,21,253 4,28,254 5,35,255"));
        QCOMPARE(again.session.layouts.captionTexts(), captions);
        // An emptied caption must stay empty and not fall back to the factory text of its slot.
        QCOMPARE(again.session.layouts.captionTexts()[8], QString());
        QCOMPARE(again.session.link.portIndex(), 3);
        QCOMPARE(again.port.opened, QList<int>{3});
        QCOMPARE(again.session.layouts.layoutIndex(), 2);
        QCOMPARE(again.session.layouts.boxText(0), captions[3]);
    }

    void storedValuesOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("sliders");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("layout");
        // Channels are cut by position, three characters each: "999" is capped to 255, "-10"
        // becomes 0 and " 7." gives 7. Missing or unreadable channels are 0. An empty data03 gives
        // black, whereas an absent key keeps the factory colour, as the next rows show.
        QTest::newRow("channels above 255, signed, fraction, short")
            << QByteArray("data01=999-10 7.5\ndata02=12\ndata03=\ndata04=abcdefghi\ndata05=+01002003\n")
            << "255,0,7 12,0,0 0,0,0 0,0,0 1,2,3" << 0 << 0;
        // Split as port 17 and layout 3: the port is refused, the layout still counts.
        QTest::newRow("port above 16 is off")
            << QByteArray("data20=173\n") << "255,255,0 0,0,0 200,200,0 50,50,0 0,0,0" << 0 << 3;
        // Port 16 is the highest accepted; layout 9 falls back to 0 without affecting it.
        QTest::newRow("layout above 5 is 0")
            << QByteArray("data20=169\n") << "255,255,0 0,0,0 200,200,0 50,50,0 0,0,0" << 16 << 0;
        QTest::newRow("short code is port only")
            << QByteArray("data20=5\n") << "255,255,0 0,0,0 200,200,0 50,50,0 0,0,0" << 5 << 0;
        // The sign takes up one of the two port characters: "-5" is below the range and gives 0,
        // and the 4 remains the layout.
        QTest::newRow("signed port") << QByteArray("data20=-54\n")
                                     << "255,255,0 0,0,0 200,200,0 50,50,0 0,0,0" << 0 << 4;
        // QSettings splits an unquoted value at its commas into a list, which does not convert to
        // a plain string. The numbers must survive that.
        QTest::newRow("a list where a code belongs")
            << QByteArray("data20=1, 2\ndata01=1,2,3\n") << "1,2,3 0,0,0 200,200,0 50,50,0 0,0,0" << 1 << 0;
    }
    void storedValuesOutOfRange()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, sliders);
        QFETCH(int, port);
        QFETCH(int, layout);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.ini"));
        writeIni(file, ini);
        Run run(file, dir.path());
        // The fetched column hides the helper of the same name, hence the leading colons.
        QCOMPARE(::sliders(run.session.colours), sliders);
        QCOMPARE(run.session.link.portIndex(), port);
        QCOMPARE(run.port.opened, port == 0 ? QList<int>{} : QList<int>{port});
        QCOMPARE(run.session.layouts.layoutIndex(), layout);
    }

    void documentsFolder_data()
    {
        QTest::addColumn<QString>("documents"); // relative to the temporary directory; "-" for none
        QTest::addColumn<bool>("blockingFile");
        QTest::addColumn<int>("warnings"); // logged by the start, in oxel.settings
        QTest::addColumn<int>("infos");
        QTest::newRow("a file named Oxel-PCDC") << "." << true << 0 << 0;
        // A kiosk account without ~/Documents: said once, and no warning.
        QTest::newRow("no documents folder on disk") << "Documents" << false << 0 << 1;
        QTest::newRow("system names no documents folder") << "-" << false << 0 << 0;
    }
    void documentsFolder()
    {
        QFETCH(QString, documents);
        QFETCH(bool, blockingFile);
        QFETCH(int, warnings);
        QFETCH(int, infos);
        QTemporaryDir dir;
        // "-" becomes an empty path, for which no configuration folder is expected either; "." is
        // the temporary directory itself, which exists.
        const QString docs = documents == u"-" ? QString() : QDir(dir.path()).filePath(documents);
        const QString folder = docs.isEmpty() ? QString() : QDir(docs).filePath(QStringLiteral("Oxel-PCDC"));
        if (blockingFile) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder");
        }
        // Capturing must begin before the Run is built, since its constructor does the restoring
        // that logs.
        const LogCapture log({QStringLiteral("oxel.settings")});
        Run run(dir.filePath(QStringLiteral("s.ini")), docs);
        QCOMPARE(run.files.configFolder(), folder);
        if (blockingFile)
            QVERIFY(QFileInfo(folder).isFile()); // left as it was
        else if (!docs.isEmpty())
            QVERIFY(!QFileInfo::exists(docs));                         // the documents folder is not created
        QCOMPARE(run.session.layouts.captionTexts(), FactoryCaptions); // and the start goes on
        QCOMPARE(log.texts(QtWarningMsg, QStringLiteral("oxel.settings")).size(), warnings);
        const QStringList said = log.texts(QtInfoMsg, QStringLiteral("oxel.settings"));
        QCOMPARE(said.size(), infos);
        // The message has to name the missing folder. Without the condition, constFirst() would be
        // called on an empty list in the rows that expect no message.
        if (infos)
            QVERIFY2(said.constFirst().contains(docs), qPrintable(said.constFirst()));
    }

    // The store's path leads through a regular file, so it cannot be created even by root, whom
    // mere file permissions would not stop. Saving must then report false and return.
    void unwritableStoreStillCloses()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Run run(blocker + QStringLiteral("/s.ini"), dir.path());
        QVERIFY(!storeSettings(run.store, run.session));
    }
};

// No GUI application is created; the fake message box, chooser and measurer stand in for what
// would need one.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
