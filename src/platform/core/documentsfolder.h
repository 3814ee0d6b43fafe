#pragma once

// The current user's documents folder, and the two file-system questions
// asked about the configuration folder inside it.

#include <QString>

namespace oxel {

// The documents folder, or the empty text when the system names none.
QString DocumentsFolder();

// True when a folder or a file of that name exists.
bool PathExists(const QString &path);

// Creates one folder whose parent exists; false when that fails.
bool CreateFolder(const QString &path);

// Creates the folder and every missing folder above it (a fresh account may
// have no documents folder yet); true when the folder exists afterwards.
bool CreateFolderChain(const QString &path);

} // namespace oxel
