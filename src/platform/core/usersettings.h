#pragma once

// The per-user settings store of this program (application "OxelPCD", or
// "OxelPCD-NAME" for the profile NAME, platform/core/profile.h).
// On Windows it stays where earlier installations kept it, in the registry's
// per-user program-settings area, so an upgrade finds the operator's setup;
// elsewhere it is Qt's per-user native format (an INI file under ~/.config).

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

} // namespace oxel
