#pragma once

// The key/value store on QSettings: every value is written and read back as
// plain text, so no stored text can come back as a list, a number or a
// variant of some other type. A file that QSettings throws on reads as
// empty and is not written, and so does a stand-in for a file that was not
// fit to be opened (usersettings.h); the log says why, problem() tells the
// operator. The file is kept readable by its owner only (it may hold the
// broker's password).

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
    QString problem() const override { return m_problem; }

private:
    void unreadable(const std::exception &error) const;

    std::unique_ptr<QSettings> m_settings;
    mutable bool m_unreadable = false;
    mutable QString m_problem;
    bool m_standIn = false;
    bool m_written = false;
};

} // namespace oxel
