#pragma once

// The per-user settings store of this program (application "OxelPCD").
// On Windows it stays where earlier installations kept it, in the registry's
// per-user program-settings area, so an upgrade finds the operator's setup;
// elsewhere it is Qt's per-user native format (an INI file under ~/.config).

#include <QSettings>

#include <memory>

namespace oxel {

inline constexpr const char *SettingsApplication = "OxelPCD";

std::unique_ptr<QSettings> openUserSettings();

} // namespace oxel
