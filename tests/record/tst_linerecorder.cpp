// The recorder on real files: every byte that the tap sees reaches the file,
// grouped by arrival and timed from the start; a full disk (a small tmpfs of
// the test's own, root only) ends the recording and keeps what was written;
// the menu "Aufzeichnung" follows the recorder and tells failures.

#include "platform/seams/messagebox.h"
#include "record/linerecorder.h"
#include "record/recordingformat.h"
#include "record/recordingmenu.h"
#include "support/smallfilesystem.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace oxel;
using Clock = std::chrono::steady_clock;

namespace {

struct Group
{
    Clock::duration after; // since the recording started
    QByteArray bytes;
};

// Stands in for the desktop's file manager.
class FileOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class AnsweredMessageBox final : public MessageBox
{
public:
    QStringList texts;
    void showMessage(const QString &text, Icon) override { texts << text; }
};

std::vector<recording::Chunk> readRecording(const QString &path, std::string *error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    std::vector<recording::Chunk> chunks;
    std::string why;
    if (!recording::parse(std::string_view(text.constData(), size_t(text.size())), chunks, why) && error)
        *error = why;
    return chunks;
}

QByteArray joined(const std::vector<recording::Chunk> &chunks)
{
    QByteArray all;
    for (const recording::Chunk &c : chunks)
        all.append(reinterpret_cast<const char *>(c.bytes.data()), qsizetype(c.bytes.size()));
    return all;
}

// Feeds groups of bytes through the tap as the port would, each group with
// its own arrival time, the first right after the start.
void feed(LineRecorder &recorder, Clock::time_point started, const QList<Group> &groups)
{
    for (const Group &g : groups) {
        for (char b : g.bytes)
            recorder.tapped(started + g.after, quint8(b));
    }
}

} // namespace

class TestLineRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteWithItsArrival()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Oxel-PCDC/Aufzeichnungen"));
        LineRecorder recorder;
        QSignalSpy changes(&recorder, &LineRecorder::recordingChanged);
        QVERIFY(recorder.start(folder));
        const Clock::time_point started = Clock::now();
        QVERIFY(recorder.recording());
        QCOMPARE(QFileInfo(recorder.filePath()).absolutePath(), QDir(folder).absolutePath());
        QVERIFY(QFileInfo(recorder.filePath())
                    .fileName()
                    .contains(QRegularExpression(
                        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.rec$"))));

        // Many chunks' worth, so the buffer is written several times over,
        // and groups that arrive within the same microsecond stay apart.
        QList<Group> groups;
        QByteArray all;
        for (int i = 0; i < 40000; ++i) {
            QByteArray bytes;
            for (int k = 0; k <= i % 7; ++k)
                bytes.append(char((i * 31 + k * 7) & 0xff));
            groups.append({std::chrono::milliseconds(100) + std::chrono::nanoseconds(i * 400), bytes});
            all += bytes;
        }
        feed(recorder, started, groups);
        // The timer writes what is buffered within a second.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder.filePath()).size() > all.size() * 3, 5000);
        recorder.stop();
        QVERIFY(!recorder.recording());
        QCOMPARE(changes.size(), 2);

        std::string error;
        const std::vector<recording::Chunk> chunks = readRecording(recorder.filePath(), &error);
        QVERIFY2(error.empty(), error.c_str());
        QCOMPARE(joined(chunks), all);
        QCOMPARE(chunks.size(), size_t(groups.size()));
        // Timed from the start, to the microsecond (the clock read at start
        // lies a little before `started`).
        const long long first = chunks.front().micros;
        QVERIFY(first >= 100000 && first < 100000 + 1000000);
        QVERIFY(qAbs(chunks.back().micros - first - 39999 * 400 / 1000) <= 1);

        // A second recording is another file.
        QVERIFY(recorder.start(folder));
        const QString second = recorder.filePath();
        recorder.stop();
        QVERIFY(second != QString());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QVERIFY(readRecording(second).empty());
    }

    // Two boards of one PC record into the one folder at the same moment:
    // each file carries its profile's name, the factory's none.
    void profilesRecordSideBySide()
    {
        QTemporaryDir dir;
        LineRecorder factory, one, two;
        one.setProfile(QStringLiteral("Halle1"));
        two.setProfile(QStringLiteral("Halle2"));
        for (LineRecorder *recorder : {&factory, &one, &two})
            QVERIFY(recorder->start(dir.path()));
        const QString stamp = QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d");
        QVERIFY(QFileInfo(factory.filePath()).fileName().contains(QRegularExpression(stamp + "\\.rec$")));
        QVERIFY(QFileInfo(one.filePath()).fileName().contains(QRegularExpression(stamp + "_Halle1\\.rec$")));
        QVERIFY(QFileInfo(two.filePath()).fileName().contains(QRegularExpression(stamp + "_Halle2\\.rec$")));
        for (LineRecorder *recorder : {&factory, &one, &two})
            recorder->stop();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        const QDateTime at(QDate(2026, 12, 20), QTime(10, 15, 3));
        QCOMPARE(LineRecorder::fileNameFor(at, QStringLiteral("Halle1")),
                 QStringLiteral("2026-12-20_10-15-03_Halle1.rec"));
    }

    void fullDiskKeepsWhatWasWritten()
    {
        QTemporaryDir dir;
        const QString mountPoint = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkdir(mountPoint));
        const int kilobytes = 64;
        const oxel::testing::SmallFileSystem disk(mountPoint, kilobytes);
        if (!disk.mounted())
            QSKIP(
                qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); run as root to fill a disk")
                               .arg(disk.error())));

        LineRecorder recorder;
        QSignalSpy failed(&recorder, &LineRecorder::failed);
        QVERIFY(recorder.start(mountPoint));
        const Clock::time_point started = Clock::now();
        QByteArray fed;
        for (int i = 0; failed.isEmpty() && i < 100000; ++i) {
            const QByteArray bytes(1 + i % 5, char('0' + i % 10));
            feed(recorder, started, {{std::chrono::microseconds(i * 10), bytes}});
            fed += bytes;
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(!recorder.recording());
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("Der Datenträger ist voll")));
        QVERIFY(failed.at(0).at(0).toString().contains(QDir::toNativeSeparators(recorder.filePath())));

        // The file fills the disk, and what it holds is what came, in order.
        QVERIFY(QFileInfo(recorder.filePath()).size() > (kilobytes - 8) * 1024);
        std::string error;
        const QByteArray kept = joined(readRecording(recorder.filePath(), &error));
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(kept.size() > 1000);
        QCOMPARE(kept, fed.left(kept.size()));

        // Bytes after the end go nowhere; stopping again changes nothing.
        const qint64 size = QFileInfo(recorder.filePath()).size();
        feed(recorder, started, {{std::chrono::seconds(9), QByteArray("late")}});
        recorder.stop();
        QCOMPARE(QFileInfo(recorder.filePath()).size(), size);
    }

    void menuFollowsTheRecorder()
    {
        QTemporaryDir dir;
        QMenu menu;
        LineRecorder recorder;
        AnsweredMessageBox messages;
        QString folder = dir.filePath(QStringLiteral("Aufzeichnungen"));
        const auto folderNow = [&folder] { return folder; };
        RecordingMenu entries(menu, recorder, folderNow, messages);
        QCOMPARE(menu.actions().size(), 4); // with a separator
        QCOMPARE(entries.startAction()->text(), QStringLiteral("Aufzeichnung starten"));
        QCOMPARE(entries.stopAction()->text(), QStringLiteral("Aufzeichnung beenden"));
        QVERIFY(entries.startAction()->isEnabled());
        QVERIFY(!entries.stopAction()->isEnabled());

        entries.startAction()->trigger();
        QVERIFY(recorder.recording());
        QVERIFY(!entries.startAction()->isEnabled());
        QVERIFY(entries.stopAction()->isEnabled());
        QCOMPARE(entries.stopAction()->toolTip(), QDir::toNativeSeparators(recorder.filePath()));
        entries.stopAction()->trigger();
        QVERIFY(!recorder.recording());
        QVERIFY(entries.startAction()->isEnabled());

        // A folder that cannot be made: told after the handler, in German.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        folder = dir.filePath(QStringLiteral("file/Aufzeichnungen"));
        entries.startAction()->trigger();
        QVERIFY(!recorder.recording());
        QVERIFY(messages.texts.isEmpty());
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].startsWith(QStringLiteral("Die Aufzeichnung kann nicht beginnen")));
        QVERIFY(entries.startAction()->isEnabled());

        // The folder opens, made first if no recording has made it yet, on
        // a desktop (of the test's own) with a program for folders.
        messages.texts.clear();
        const QString desktop = dir.filePath(QStringLiteral("desktop"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(desktop + QStringLiteral("/none")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktop + QStringLiteral("/data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(desktop + QStringLiteral("/none")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        QVERIFY(QDir().mkpath(desktop + QStringLiteral("/data/applications")));
        QFile folders(desktop + QStringLiteral("/data/applications/folders.desktop"));
        QVERIFY(folders.open(QIODevice::WriteOnly));
        folders.write(
            "[Desktop Entry]\nType=Application\nName=Ordner\nExec=true %f\nMimeType=inode/directory;\n");
        folders.close();
        FileOpener opener;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        folder = dir.filePath(QStringLiteral("Oxel-PCDC/Aufzeichnungen"));
        entries.openFolderAction()->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(QFileInfo(folder).isDir());
        QTest::qWait(0);
        QVERIFY(messages.texts.isEmpty());

        // Without a file manager the operator learns where the recordings are.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            return;
        QVERIFY(folders.remove());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        entries.openFolderAction()->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.opened.size(), 1);
        QTRY_COMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QDir::toNativeSeparators(folder)), qPrintable(messages.texts[0]));
        QVERIFY(messages.texts[0].contains(QLatin1String("kein Programm")));
    }
};

QTEST_MAIN(TestLineRecorder)
#include "tst_linerecorder.moc"
