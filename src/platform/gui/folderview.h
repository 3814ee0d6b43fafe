#pragma once

// Shows a folder in the desktop's file manager. Where a desktop has no
// program for folders, a Linux desktop's opener (xdg-open) still starts,
// finds none and ends unseen: that is asked first, so the caller can say
// so instead of doing nothing visible.

#include <QString>

namespace oxel {

// False where the folder cannot be shown: no program for folders is set
// up, or the desktop refused to open it.
bool showFolder(const QString &folder);

} // namespace oxel
