#include "platform/core/qsettingsstore.h"

#include "platform/core/usersettings.h"
#include "platform/seams/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <exception>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace oxel {

namespace {

QString path(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// The store holds the broker's password: the file is its owner's alone.
// Done with the system's calls, not QFile's, so the modes are exactly these
// on every Qt release.
#ifdef Q_OS_UNIX
// A file not there yet is made empty and owner-only first: QSettings writes
// through a QSaveFile, which keeps an existing file's mode, so its text is
// never readable by others, not even for a moment.
void createOwnerOnly(const QString &fileName)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return;
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

// Group's and others' rights are taken away; the owner's stay as they are,
// so a file its owner made read-only is not made writable here.
void keepToOwner(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(path.constData(), st.st_mode & S_IRWXU);
}
#else
// Windows: the registry, under the user's own key.
void createOwnerOnly(const QString &) {}
void keepToOwner(const QString &) {}
#endif

} // namespace

QSettingsStore::QSettingsStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
    , m_problem(refusalOf(*m_settings))
    , m_standIn(!m_problem.isEmpty())
{
}

QString QSettingsStore::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString name = path(section, key);
    // QSettings parses the whole file at the first look. Qt 6.11's parser
    // throws std::bad_alloc on a variant that claims a huge length, at every
    // look: such a file holds nothing this program can use.
    try {
        if (!m_settings->contains(name))
            return defaultValue;
        const QVariant value = m_settings->value(name);
        // What this program wrote comes back as a string. A hand-edited INI line
        // with bare commas is parsed as a list: give its text back as written.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1String(", "));
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    } catch (const std::exception &error) {
        unreadable(error);
        return defaultValue;
    }
}

bool QSettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    m_written = true;
    try {
        m_settings->setValue(path(section, key), value);
    } catch (const std::exception &error) {
        unreadable(error);
        return false;
    }
    return m_settings->status() == QSettings::NoError;
}

bool QSettingsStore::sync()
{
    if (m_written)
        createOwnerOnly(m_settings->fileName());
    try {
        m_settings->sync();
    } catch (const std::exception &error) {
        // Writing merges what the file holds, so it fails as reading did.
        unreadable(error);
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the settings could not be written to %1: the file cannot be read")
                   .arg(m_settings->fileName());
        return false;
    }
    // A stand-in keeps the setup for this run only; the refusal was logged.
    if (m_standIn)
        return false;
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        m_problem = QStringLiteral("Die Einstellungen konnten nicht in %1 gespeichert werden (Datenträger "
                                   "voll oder schreibgeschützt?).")
                        .arg(m_settings->fileName());
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the settings could not be written to %1: %2")
                   .arg(m_settings->fileName(),
                        status == QSettings::AccessError
                            ? QStringLiteral("the file cannot be written")
                            : QStringLiteral("the file is not in the settings format"));
    }
    keepToOwner(m_settings->fileName());
    if (status == QSettings::NoError)
        m_problem.clear();
    return status == QSettings::NoError;
}

void QSettingsStore::unreadable(const std::exception &error) const
{
    // Once per store: every look fails alike.
    if (m_unreadable)
        return;
    m_unreadable = true;
    m_problem = QStringLiteral("Die Einstellungsdatei %1 ist nicht lesbar; die Einstellungen gelten nur bis "
                               "zum Programmende.")
                    .arg(m_settings->fileName());
    qCWarning(lcSettings).noquote()
        << QStringLiteral("the settings in %1 cannot be read (%2): every value is taken as missing")
               .arg(m_settings->fileName(), QString::fromLocal8Bit(error.what()));
}

} // namespace oxel
