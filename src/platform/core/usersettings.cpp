#include "platform/core/usersettings.h"

namespace oxel {

std::unique_ptr<QSettings> openUserSettings()
{
    const QString app = QString::fromLatin1(SettingsApplication);
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\") + app,
        QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, app, app);
#endif
}

} // namespace oxel
