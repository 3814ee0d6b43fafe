/*
 * Opens the settings of the current or a named profile, with the profile's application name as the
 * last part of the store's place.
 */
#include "platform/core/usersettings.h"

#include "platform/core/profile.h"

namespace oxel {

std::unique_ptr<QSettings> openUserSettings()
{
    return openUserSettings(currentProfile());
}

std::unique_ptr<QSettings> openUserSettings(const QString &profile)
{
    const QString app = settingsApplicationFor(profile);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QString::fromLatin1(SettingsRegistryRoot) + u'\\' + app,
                                       QSettings::NativeFormat);
#else
    // The name serves as organisation and application alike.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, app, app);
#endif
}

} // namespace oxel
