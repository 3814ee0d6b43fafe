#include "platform/core/qsettingsstore.h"

#include "platform/seams/logging.h"

#include <QStringList>

namespace oxel {

static QString path(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

QSettingsStore::QSettingsStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

QString QSettingsStore::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QString name = path(section, key);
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
}

bool QSettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    m_settings->setValue(path(section, key), value);
    return m_settings->status() == QSettings::NoError;
}

bool QSettingsStore::sync()
{
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status != QSettings::NoError) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the settings could not be written to %1: %2")
                   .arg(m_settings->fileName(),
                        status == QSettings::AccessError
                            ? QStringLiteral("the file cannot be written")
                            : QStringLiteral("the file is not in the settings format"));
    }
    return status == QSettings::NoError;
}

} // namespace oxel
