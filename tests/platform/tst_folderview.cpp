// Showing a folder where the desktop has a program for folders, and where
// it has none (a venue PC without a file manager): the real xdg-mime
// reads a desktop set up in the test's own folder.

#include "platform/gui/folderview.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace oxel;

namespace {

// Stands in for the file manager, which the test cannot watch.
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

void writeFile(const QString &path, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestFolderView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            QSKIP("xdg-mime (Debian xdg-utils) is not installed");
    }

    void folderShownWhereAProgramIsSetUp_data()
    {
        QTest::addColumn<bool>("programSetUp");
        QTest::newRow("a file manager") << true;
        QTest::newRow("none") << false;
    }

    void folderShownWhereAProgramIsSetUp()
    {
        QFETCH(bool, programSetUp);
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        // This desktop only: none of the machine's own programs counts.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(desktop.filePath(QStringLiteral("none"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(desktop.filePath(QStringLiteral("none"))));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        if (programSetUp) {
            writeFile(desktop.filePath(QStringLiteral("data/applications/folders.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Ordner\nExec=true %f\n"
                      "MimeType=inode/directory;\n");
            writeFile(desktop.filePath(QStringLiteral("config/mimeapps.list")),
                      "[Default Applications]\ninode/directory=folders.desktop\n");
        }
        FolderOpener opener;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        const QString folder = desktop.filePath(QStringLiteral("Aufzeichnungen"));
        QVERIFY(QDir().mkpath(folder));
        const bool shown = showFolder(folder);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(shown, programSetUp);
        QCOMPARE(opener.opened, programSetUp ? QList<QUrl>{QUrl::fromLocalFile(folder)} : QList<QUrl>{});
    }
};

QTEST_MAIN(TestFolderView)
#include "tst_folderview.moc"
