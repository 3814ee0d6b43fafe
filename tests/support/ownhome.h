#pragma once

// The main of a test that runs the whole program: a home folder of the
// test's own, so the program's settings store and documents folder are
// never the user's, then the test object's slots. `folders` are made in it
// first, as a user's home has them ("Documents").

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace oxel::testing {

template <typename Test>
int runInOwnHome(int argc, char *argv[], QString &homePath, const QStringList &folders = {})
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const QString &folder : folders) {
        if (!QDir(home.path()).mkpath(folder))
            return 1;
    }
    homePath = home.path();
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    // Lock files of the program's own (profiles' numbers) stay in the test's home too;
    // under Wayland the runtime folder holds the compositor's socket and stays.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OxelPCD"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace oxel::testing
