#include "platform/core/usersettings.h"

#include "platform/core/profile.h"
#include "platform/core/settingsfilecheck.h"
#include "platform/seams/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace oxel {

namespace {

constexpr const char *RefusalProperty = "oxelRefusal";

QString operatorText(const SettingsFileCheck &check, const QString &fileName)
{
    switch (check.verdict) {
    case SettingsFileCheck::Verdict::NotARegularFile:
        return QStringLiteral("Die Einstellungsdatei %1 ist keine gewöhnliche Datei; die Einstellungen "
                              "gelten nur bis zum Programmende.")
            .arg(fileName);
    case SettingsFileCheck::Verdict::TooLarge:
        return QStringLiteral("Die Einstellungsdatei %1 ist zu groß und wird nicht gelesen; die "
                              "Einstellungen gelten nur bis zum Programmende.")
            .arg(fileName);
    case SettingsFileCheck::Verdict::Unreadable:
        return QStringLiteral("Die Einstellungsdatei %1 ist nicht lesbar; die Einstellungen gelten nur "
                              "bis zum Programmende.")
            .arg(fileName);
    case SettingsFileCheck::Verdict::Usable: break;
    }
    return QString();
}

// This run's stand-in for a refused file: empty at first, and what the run
// writes to it is read back by the run's later opens.
std::unique_ptr<QSettings> standIn(const QString &fileName)
{
    static QTemporaryDir folder;
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(fileName), QCryptographicHash::Sha1).toHex());
    return std::make_unique<QSettings>(folder.filePath(name + QStringLiteral(".conf")), QSettings::IniFormat);
}

} // namespace

std::unique_ptr<QSettings> openUserSettings()
{
    return openUserSettings(currentProfile());
}

std::unique_ptr<QSettings> openUserSettings(const QString &profile)
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QString::fromLatin1(SettingsRegistryRoot) + u'\\' +
                                           settingsApplicationFor(profile),
                                       QSettings::NativeFormat);
#else
    return openSettingsFile(userSettingsFile(profile));
#endif
}

QString userSettingsFile(const QString &profile)
{
    const QString app = settingsApplicationFor(profile);
#ifdef Q_OS_WIN
    return QString::fromLatin1(SettingsRegistryRoot) + u'\\' + app;
#else
    // Where QSettings(NativeFormat, UserScope, app, app) keeps it. The store
    // is opened by its file name, so the organisation's and the system's
    // fallback files are not read (they are not looked at first).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + app + u'/' + app +
           QStringLiteral(".conf");
#endif
}

std::unique_ptr<QSettings> openSettingsFile(const QString &fileName)
{
    const SettingsFileCheck check = checkSettingsFile(fileName);
    if (check.usable())
        return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    // Every open of the store looks again; the log says it once a run (a
    // run opens a handful of stores; the bound is for one that opens many).
    static QSet<QString> told;
    const QString said = fileName + u'\n' + check.what;
    if (!told.contains(said)) {
        if (told.size() >= 64)
            told.clear();
        told.insert(said);
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the settings file %1 is %2: it is neither read nor written, the setup is "
                              "kept in memory for this run")
                   .arg(fileName, check.what);
    }
    std::unique_ptr<QSettings> settings = standIn(fileName);
    settings->setProperty(RefusalProperty, operatorText(check, fileName));
    return settings;
}

QString refusalOf(const QSettings &settings)
{
    return settings.property(RefusalProperty).toString();
}

} // namespace oxel
