#pragma once

// The key/value store on QSettings: every value is written and read back as
// plain text, so no stored text can come back as a list, a number or a
// variant of some other type. A file that QSettings throws on reads as
// empty and is not written; the log says why. The file is kept readable by
// its owner only (it may hold the broker's password).

#include "platform/seams/keyvaluestore.h"

#include <QSettings>

#include <exception>
#include <memory>

namespace oxel {

class QSettingsStore final : public KeyValueStore
{
public:
    // Takes over the settings object (production: openUserSettings()).
    explicit QSettingsStore(std::unique_ptr<QSettings> settings);

    QString read(const QString &section, const QString &key, const QString &defaultValue) const override;
    bool write(const QString &section, const QString &key, const QString &value) override;
    bool sync() override;

private:
    void unreadable(const std::exception &error) const;

    std::unique_ptr<QSettings> m_settings;
    mutable bool m_unreadable = false;
    bool m_written = false;
};

} // namespace oxel
