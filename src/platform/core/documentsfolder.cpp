#include "platform/core/documentsfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace oxel {

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool PathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CreateFolder(const QString &path)
{
    return !path.isEmpty() && QDir().mkdir(path);
}

bool CreateFolderChain(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

} // namespace oxel
