#pragma once

// The current user's documents folder, and the two file-system questions
// asked about the configuration folder inside it.

#include <QString>

namespace oxel {

// The documents folder, or the empty text when the system names none.
QString documentsFolder();

// True when a folder or a file of that name exists.
bool pathExists(const QString &path);

// Creates one folder whose parent exists; false when that fails.
bool createFolder(const QString &path);

// Creates the folder and every missing folder above it (a fresh account may
// have no documents folder yet); true when the folder exists afterwards.
bool createFolderChain(const QString &path);

} // namespace oxel
