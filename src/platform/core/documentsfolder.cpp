/*
 * Thin wrappers over Qt's file-system calls; those that take a path answer false for an empty one
 * before Qt is asked.
 */
#include "platform/core/documentsfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace oxel {

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool pathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool createFolder(const QString &path)
{
    // mkdir also fails when the folder is there already, where createFolderChain gives true.
    return !path.isEmpty() && QDir().mkdir(path);
}

bool createFolderChain(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

} // namespace oxel
