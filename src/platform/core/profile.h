#pragma once

// Profiles let one PC run two boards side by side (two courts, two pools):
// `oxel-display --profile NAME` keeps its own settings store (application
// "OxelPCD-NAME"), answers later starts of that profile only, names itself
// in its window titles and takes its own factory web port. A start without
// a profile is the program as it always was: store "OxelPCD", no name.

#include <QList>
#include <QString>
#include <QStringList>

namespace oxel {

// Letters A-Z and a-z, digits, '-' and '_', 1 to MaxProfileNameLength of
// them: the name goes into file names, socket names and registry keys.
inline constexpr int MaxProfileNameLength = 32;
bool isValidProfileName(const QString &name);

// The profile of this run: empty for the factory profile. Set once, by
// main, before anything opens the settings store; the broker client's
// factory client id and the window titles read it too.
QString currentProfile();
void setCurrentProfile(const QString &name);

// "OxelPCD" for the factory profile, "OxelPCD-NAME" for NAME.
QString settingsApplicationFor(const QString &profile);

// The named profiles that have a settings store for this user, sorted.
QStringList knownProfiles();

// The profile's number: 0 for the factory profile; for a named one the
// number in its store (section "Profile", key "Number"), or at its first
// start the smallest number from 1 that no other known profile holds,
// stored at once. The factory web port is 8080 plus this number, so two
// profiles never share one.
int profileNumber(const QString &profile);

// The smallest number from 1 that is not in `taken`.
int firstFreeProfileNumber(const QList<int> &taken);

} // namespace oxel
