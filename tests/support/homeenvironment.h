#pragma once

// The environment of a program a test starts: a home of the test's own, as
// its home, its settings folder and its runtime folder (lock files, the
// one-program socket), so nothing of the user's is read or written.

#include <QProcessEnvironment>
#include <QString>

namespace oxel::testing {

inline QProcessEnvironment
environmentInHome(const QString &home, QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

} // namespace oxel::testing
