#pragma once

// The program's command line: what a venue PC that starts the display at
// boot needs for this run (full screen at once, port, layout, a
// configuration file), and --help and --version. Parsing needs no window;
// Program applies the options after the start-up restore.

#include "intermission/shown.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace oxel {

struct StartOptions
{
    bool fullscreen = false;
    std::optional<int> portIndex;   // portIndex: 0 "off", 1..16
    std::optional<int> layoutIndex; // layoutIndex 0..5 (the command line counts 1..6)
    QString loadFile;               // absolute path of a configuration file, or empty
    // Nobody attends the start (boot, autostart): its problems are logged and
    // shown without waiting for a click, and the start goes on.
    bool unattended = false;
    // The profile (--profile NAME): its own settings store, window titles,
    // single-program key and web port. Empty: the factory profile.
    QString profile;
    // What an unattended start cannot use (a file not there yet: a stick or
    // a share not mounted), shown as its other problems while it goes on.
    QStringList problems;
    // What the audience sees (--show board|pause|text|clock|black) and the
    // message (--text TEXT, "\n" between lines).
    std::optional<Shown> shown;
    std::optional<QString> message;
};

// --export-viewer DIR --broker-url URL [--topic PREFIX]: the board page for a
// broker written as files, instead of a start.
struct ViewerExportOptions
{
    QString folder;
    QString brokerUrl; // ws:// or wss://, checked
    QString topic;     // empty: the one in the settings store
};

class CommandLine
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, ExportViewer, Fail };

    // Exit code of a start with arguments that cannot be used.
    static constexpr int BadArguments = 2;

    struct Result
    {
        Action action = Action::Run;
        StartOptions options;
        ViewerExportOptions viewer;
        // The help or version text, or the message that says what is wrong.
        QString text;
    };

    // `arguments` starts with the program's name, as QCoreApplication::arguments().
    // Relative paths are taken from `workingDirectory` (empty: the current
    // one), so a later start's arguments mean in the running program what
    // they meant where they were typed. Texts are German; Qt's own parts of
    // them are German once Qt's German translations are installed.
    static Result parse(const QStringList &arguments, const QString &workingDirectory = {});

    static QString versionText();
};

} // namespace oxel
