/*
 * Holds the profile name of this run and derives store names and numbers from profile names. A
 * named store is the factory name, a hyphen and the profile's name, and knownProfiles() undoes
 * that rule to find profiles from the stores that exist. profileNumber() builds on this: it
 * returns a stored number or, under a lock, gathers the numbers of the other profiles, picks the
 * smallest free one and stores it.
 */
#include "platform/core/profile.h"

#include "platform/core/usersettings.h"
#include "platform/seams/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>

namespace oxel {

namespace {

// A local static is built at its first use, so it does not depend on the order in which other
// files' globals are set up.
QString &profileOfThisRun()
{
    static QString profile;
    return profile;
}

const QString ProfileSection = QStringLiteral("Profile");
const QString NumberKey = QStringLiteral("Number");

// Gives 0 for a missing value, a text that is no number and anything below 1, so callers can take
// 0 as "none stored yet".
int storedNumber(const QString &profile)
{
    bool ok = false;
    const int number = openUserSettings(profile)->value(ProfileSection + u'/' + NumberKey).toInt(&ok);
    return ok && number >= 1 ? number : 0;
}

} // namespace

bool isValidProfileName(const QString &name)
{
    if (name.isEmpty() || name.size() > MaxProfileNameLength)
        return false;
    // The ranges are spelled out because QChar's own letter test would also let umlauts and other
    // scripts through.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    });
}

QString currentProfile()
{
    return profileOfThisRun();
}

void setCurrentProfile(const QString &name)
{
    Q_ASSERT(name.isEmpty() || isValidProfileName(name));
    profileOfThisRun() = name;
}

QString settingsApplicationFor(const QString &profile)
{
    const QString factory = QString::fromLatin1(SettingsApplication);
    return profile.isEmpty() ? factory : factory + u'-' + profile;
}

QStringList knownProfiles()
{
    // The hyphen at the end keeps the factory store itself out of the matches.
    const QString prefix = settingsApplicationFor(QString()) + u'-';
    QStringList found;
#ifdef Q_OS_WIN
    const QSettings all(QString::fromLatin1(SettingsRegistryRoot), QSettings::NativeFormat);
    for (const QString &group : all.childGroups())
        if (group.startsWith(prefix) && isValidProfileName(group.mid(prefix.size())))
            found.append(group.mid(prefix.size()));
#else
    // Each store is FOLDER/OxelPCD-NAME/OxelPCD-NAME.conf beside the factory's.
    const QDir root = QFileInfo(QFileInfo(userSettingsFile(QString())).absolutePath()).dir();
    for (const QString &folder : root.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name = folder.mid(prefix.size());
        // A folder counts only when its settings file is there too; a leftover empty folder is no
        // profile.
        if (isValidProfileName(name) && QFileInfo::exists(userSettingsFile(name)))
            found.append(name);
    }
#endif
    found.sort();
    return found;
}

int firstFreeProfileNumber(const QList<int> &taken)
{
    int number = 1;
    // With 1, 2 and 4 taken this gives 3. Zeros from profiles without a number do no harm, as the
    // count starts at 1.
    while (taken.contains(number))
        ++number;
    return number;
}

int profileNumber(const QString &profile)
{
    if (profile.isEmpty())
        return 0;
    if (const int number = storedNumber(profile))
        return number;
    // Two profiles that start for the first time at once must not both take
    // the same number: the choice and its storing happen under one lock.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile lock(QDir(runtime.isEmpty() ? QDir::tempPath() : runtime)
                       .filePath(QStringLiteral("oxel-display-profiles.lock")));
    if (!lock.tryLock(5000))
        qCWarning(lcSettings) << "cannot lock the profiles' numbers" << lock.error() << "- choosing anyway";
    // Asked again under the lock: another start of the same profile may have stored its number
    // while this one waited.
    if (const int number = storedNumber(profile))
        return number;
    QList<int> taken;
    for (const QString &other : knownProfiles())
        if (other != profile)
            taken.append(storedNumber(other));
    const int number = firstFreeProfileNumber(taken);
    const std::unique_ptr<QSettings> store = openUserSettings(profile);
    store->setValue(ProfileSection + u'/' + NumberKey, number);
    // Writes the number out while the lock is still held, since QSettings would otherwise save it
    // later and the next process to get the lock could miss it.
    store->sync();
    if (store->status() != QSettings::NoError)
        qCWarning(lcSettings) << "cannot keep the number of profile" << profile << "in" << store->fileName();
    qCInfo(lcSettings) << "profile" << profile << "takes number" << number;
    return number;
}

} // namespace oxel
