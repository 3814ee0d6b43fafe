#pragma once

// The per-user settings store of this program (application "OxelPCD", or
// "OxelPCD-NAME" for the profile NAME, platform/core/profile.h).
// On Windows it stays where earlier installations kept it, in the registry's
// per-user program-settings area, so an upgrade finds the operator's setup;
// elsewhere it is one INI file under ~/.config (Qt's per-user native format).
// A file that is not fit to be read and written (settingsfilecheck.h) is
// never opened: the store is then an empty stand-in of this run's own,
// which QSettingsStore reports as not written.

#include <QSettings>

#include <memory>

namespace oxel {

inline constexpr const char *SettingsApplication = "OxelPCD";
#ifdef Q_OS_WIN
inline constexpr const char *SettingsRegistryRoot =
    "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings";
#endif

// The store of the profile of this run (currentProfile()).
std::unique_ptr<QSettings> openUserSettings();
// The store of `profile` (empty: the factory profile).
std::unique_ptr<QSettings> openUserSettings(const QString &profile);
// Where the store of `profile` is, found without opening it.
QString userSettingsFile(const QString &profile);

// The INI file `fileName`, if it is fit to be opened; else the stand-in.
std::unique_ptr<QSettings> openSettingsFile(const QString &fileName);
// Why `settings` is a stand-in, for the operator (German); empty when it is not.
QString refusalOf(const QSettings &settings);

} // namespace oxel
