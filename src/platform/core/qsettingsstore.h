#pragma once

// The key/value store on QSettings: every value is written and read back as
// plain text, so no stored text can come back as a list, a number or a
// variant of some other type.

#include "platform/seams/keyvaluestore.h"

#include <QSettings>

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
    std::unique_ptr<QSettings> m_settings;
};

} // namespace oxel
