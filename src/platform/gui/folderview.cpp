#include "platform/gui/folderview.h"

#include "platform/seams/logging.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace oxel {

namespace {

// Whether the desktop names a program for folders. Only where xdg-open
// opens them and xdg-mime can be asked; elsewhere the desktop's own answer
// to the open stands.
bool folderProgramKnown()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess process;
    process.start(query,
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    // A shell script that reads a few small files: a moment, at most.
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    const QByteArray program = process.readAllStandardOutput().trimmed();
    if (program.isEmpty())
        qCWarning(lcSetup) << "no program for folders is set up on this desktop";
    return !program.isEmpty();
#else
    return true;
#endif
}

} // namespace

bool showFolder(const QString &folder)
{
    return folderProgramKnown() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace oxel
