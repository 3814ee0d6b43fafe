#pragma once

// The slides of a folder: every PNG, JPEG or SVG file in it (not in folders
// below), in name order. The folder is read again at every turn, so files
// added, renamed or removed are seen without a restart.

#include <QString>
#include <QStringList>

namespace oxel {

// The file names (not paths) of the slides in `folder`, in name order; empty
// for a missing or unreadable folder.
QStringList slideNames(const QString &folder);

// Whether `fileName` names a slide by its suffix (.png, .jpg, .jpeg, .svg,
// any case).
bool isSlideName(const QString &fileName);

// The slide after `current` in `names` (in name order): the first one when
// `current` is empty or the last; also when `current` has vanished, the one
// that now follows where it stood. Empty when `names` is.
QString slideAfter(const QStringList &names, const QString &current);

// Name order: without regard to case, numbers by their value ("2" before
// "10"), ties broken by the exact text, so the order never depends on the
// locale or on what the system lists first.
bool slideNameLess(const QString &a, const QString &b);

} // namespace oxel
