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

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace oxel;
using namespace oxel::test;

namespace {

struct Fixture
{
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
        files.setConfigFile(dir.filePath(QStringLiteral("Default.cfg")));
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A setup that differs from the models' start in every value.
    void setUp(int seed)
    {
        for (int g = 1; g <= 5; ++g)
            colours.setColour(g, Rgb{(seed + g * 40) % 256, (seed + g * 40 + 7) % 256, (seed + g) % 256});
        for (int s = 0; s < CaptionSlots; ++s)
            layouts.setCaptionText(s, QStringLiteral("setup %1 slot %2").arg(seed).arg(s));
        layouts.selectLayout(seed % 6);
    }

    QString snapshot() const
    {
        QStringList parts;
        for (int g = 1; g <= 5; ++g)
            for (int c = 0; c < 3; ++c)
                parts << QString::number(colours.value(g, c));
        parts << QString::number(layouts.LayoutIndex());
        for (const QString &caption : layouts.captionTexts())
            parts << caption;
        for (int j = 0; j < LayoutChooser::Boxes; ++j)
            parts << (layouts.boxVisible(j) ? layouts.boxText(j) : QStringLiteral("-"));
        return parts.join(u'|');
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestConfigFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogsAsTheOperatorSeesThem()
    {
        Fixture f;
        f.chooser.answer = f.path("a.cfg");
        f.files.PickConfigFile(ConfigFiles::PickMode::Save);
        f.chooser.answer.reset();
        f.files.PickConfigFile(ConfigFiles::PickMode::Load);
        f.files.PickConfigFile(ConfigFiles::PickMode::Load);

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
        QCOMPARE(f.files.ConfigFile(), QString());
        QVERIFY(f.messages.texts.isEmpty());
    }

    void cancelChangesNothing()
    {
        Fixture f;
        f.setUp(3);
        writeFile(f.path("Default.cfg"), "[Data01]\r\n");
        const QString before = f.snapshot();
        QVERIFY(!f.files.SaveConfigFile());
        QVERIFY(!f.files.LoadConfigFile());
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(readAll(f.path("Default.cfg")), QByteArray("[Data01]\r\n"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"Default.cfg"});
        QCOMPARE(f.files.ConfigFile(), QString());
        QVERIFY(f.messages.texts.isEmpty());
    }

    void saveThenLoadRestoresEverything()
    {
        Fixture f;
        f.setUp(1);
        const CaptionTexts awkward = {
            "  both ends  ", "",       "a]b",    "[Data05]", "x [Data03] y", "Grüße",  "ÄÖÜ äöü ß €",
            "slot 7",        "slot 8", "slot 9", " ",        "Lane1:",       "Lane2:", "",
        };
        for (int s = 0; s < CaptionSlots; ++s)
            f.layouts.setCaptionText(s, awkward[s]);
        f.layouts.selectLayout(4);
        const QString saved = f.snapshot();

        f.chooser.answer = f.path("mine.cfg");
        QVERIFY(f.files.SaveConfigFile());
        const QByteArray bytes = readAll(f.path("mine.cfg"));
        QCOMPARE(bytes.count("\r\n"), 16);
        QVERIFY(bytes.startsWith("[Data01]041048002081088003121128004161168005201208006\r\n[Data02]4\r\n"));

        f.setUp(2); // layout 2, other colours, other captions
        QVERIFY(f.snapshot() != saved);
        QVERIFY(f.files.LoadConfigFile());
        QCOMPARE(f.snapshot(), saved);
        QCOMPARE(f.files.ConfigFile(), f.path("mine.cfg"));
        QVERIFY(f.messages.texts.isEmpty());
    }

    void loadingTheChosenLayoutRefreshesTheBoxes()
    {
        Fixture f;
        f.layouts.selectLayout(1);
        writeFile(f.path("l1.cfg"),
                  "[Data01]\r\n[Data02]1\r\n[Data03]\r\n[Data04]first\r\n[Data05]second\r\n");
        f.chooser.answer = f.path("l1.cfg");
        QVERIFY(f.files.LoadConfigFile());
        QCOMPARE(f.layouts.LayoutIndex(), 1);
        QCOMPARE(f.layouts.boxText(0), QStringLiteral("first"));
        QCOMPARE(f.layouts.boxText(1), QStringLiteral("second"));
    }

    void emptyFileZeroesColoursAndLayoutKeepsCaptions()
    {
        Fixture f;
        f.setUp(5);
        const CaptionTexts captions = f.layouts.captionTexts();
        writeFile(f.path("empty.cfg"), QByteArray());
        f.chooser.answer = f.path("empty.cfg");
        QVERIFY(f.files.LoadConfigFile());
        for (int g = 1; g <= 5; ++g)
            QCOMPARE(f.colours.colour(g), Rgb{});
        QCOMPARE(f.board[LabA(0)].foreColor, Rgb{});
        QCOMPARE(f.layouts.LayoutIndex(), 0);
        QCOMPARE(f.layouts.captionTexts(), captions);
    }

    void saveReplacesAWholeFile()
    {
        Fixture f;
        writeFile(f.path("old.cfg"), QByteArray(5000, 'x'));
        f.chooser.answer = f.path("old.cfg");
        QVERIFY(f.files.SaveConfigFile());
        ConfigFileContent content;
        content.captions = f.layouts.captionTexts();
        QCOMPARE(readAll(f.path("old.cfg")), WriteConfigFile(content));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"old.cfg"}); // no leftovers
    }

    void failuresSayWhichFileAndChangeNothing_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing"); // written to `name` first unless empty
        QTest::newRow("save into a missing folder") << true << "missing/x.cfg" << QByteArray();
        QTest::newRow("save over a folder") << true << "folder.cfg" << QByteArray();
        QTest::newRow("load a missing file") << false << "gone.cfg" << QByteArray();
        QTest::newRow("load a folder") << false << "folder.cfg" << QByteArray();
        QTest::newRow("load a huge file")
            << false << "huge.cfg" << QByteArray(ConfigFiles::MaxFileSize + 1, '\n');
        // Opening a pipe for reading waits for a writer: it must be refused.
        QTest::newRow("load a named pipe") << false << "pipe.cfg" << QByteArray();
    }
    void failuresSayWhichFileAndChangeNothing()
    {
        QFETCH(bool, save);
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        Fixture f;
        f.setUp(4);
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.cfg")));
        const QString path = f.dir.filePath(name);
        if (!existing.isEmpty())
            writeFile(path, existing);
        if (name == QLatin1String("pipe.cfg"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QString before = f.snapshot();

        f.chooser.answer = path;
        QVERIFY(!(save ? f.files.SaveConfigFile() : f.files.LoadConfigFile()));
        QCOMPARE(f.messages.texts.size(), 1);
        QVERIFY2(f.messages.texts[0].contains(QDir::toNativeSeparators(path)),
                 qPrintable(f.messages.texts[0]));
        QCOMPARE(f.messages.icons[0], MessageBox::Icon::Warning);
        QCOMPARE(f.snapshot(), before);
        QVERIFY(QFileInfo(f.dir.filePath("folder.cfg")).isDir());
        QVERIFY(!QFileInfo::exists(f.dir.filePath("missing")));
    }

    void binaryFileLoadsWithoutHarm()
    {
        Fixture f;
        QByteArray noise(ConfigFiles::MaxFileSize, '\0');
        quint32 x = 12345;
        for (char &c : noise) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        writeFile(f.path("noise.cfg"), noise);
        f.setUp(3);
        const CaptionTexts captions = f.layouts.captionTexts();
        f.chooser.answer = f.path("noise.cfg");
        QVERIFY(f.files.LoadConfigFile());
        // Noise carries no tag in its place: it reads as a file without lines.
        QCOMPARE(f.layouts.LayoutIndex(), 0);
        for (int g = 1; g <= 5; ++g)
            QCOMPARE(f.colours.colour(g), (Rgb{0, 0, 0}));
        QCOMPARE(f.layouts.captionTexts(), captions);
        QVERIFY(f.messages.texts.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConfigFiles)
#include "tst_configfiles.moc"
