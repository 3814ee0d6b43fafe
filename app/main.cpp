// The display converter: the setup window opens at start; "Fullscreen"
// shows the scoreboard on the display window.

#include "commandline.h"
#include "mqtt/mqttsettings.h"
#include "mqtt/mqtttopics.h"
#include "mqtt/viewerexport.h"
#include "platform/core/germantranslations.h"
#include "platform/core/profile.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "platform/instance/singleinstance.h"
#include "platform/instance/terminationrequests.h"
#include "profiletitles.h"
#include "program.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("OxelPCD"));
    QCoreApplication::setApplicationVersion(oxel::CommandLine::versionText());
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
}

// --help, --version and bad arguments are answered without a window, so they
// work where no display is reachable (a terminal on the venue PC).
oxel::CommandLine::Result readCommandLine(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    setApplicationNames();
    oxel::installGermanTranslations(core);
    return oxel::CommandLine::parse(QCoreApplication::arguments());
}

// The board page for a broker, as files; needs no window either. The exit code.
int exportViewer(int argc, char *argv[], const oxel::ViewerExportOptions &options)
{
    QCoreApplication core(argc, argv);
    setApplicationNames();
    QString topic = options.topic;
    if (topic.isEmpty()) {
        const oxel::QSettingsStore store(oxel::openUserSettings());
        topic = oxel::MqttSettings::restore(store).topic;
    }
    // The command line was checked already; a second look costs nothing.
    const std::optional<oxel::BrokerUrl> broker = oxel::parseBrokerUrl(options.brokerUrl);
    if (!broker) {
        print(stderr, QStringLiteral("oxel-display: --broker-url %1: keine gültige Adresse.")
                          .arg(oxel::withoutUserInfo(options.brokerUrl)));
        return 2;
    }
    QString error;
    if (!oxel::ViewerExport::write(options.folder, *broker, topic, &error)) {
        print(stderr, QStringLiteral("oxel-display: ") + error);
        return 1;
    }
    print(stdout, QStringLiteral("Die Anzeigeseite für %1 (Thema %2) liegt in %3.")
                      .arg(options.brokerUrl, oxel::MqttTopics::normalisedPrefix(topic), options.folder));
    return 0;
}

// A second start hands its command line to the running program, which
// applies it, instead of opening a window that cannot get the serial port.
// The exit code when this start ends.
std::optional<int> leaveToRunningProgram(oxel::SingleInstance &instance, bool withOptions, bool unattended)
{
    const QString profile = oxel::currentProfile();
    const QString program = profile.isEmpty() ? QStringLiteral("oxel-display")
                                              : QStringLiteral("oxel-display (Profil %1)").arg(profile);
    switch (instance.claim({QCoreApplication::arguments(), QDir::currentPath()})) {
    case oxel::SingleInstance::Start::First: return std::nullopt;
    case oxel::SingleInstance::Start::Raised:
        print(
            stderr,
            withOptions
                ? QStringLiteral("%1 läuft bereits und hat die Optionen dieses Aufrufs übernommen.")
                      .arg(program)
                : QStringLiteral("%1 läuft bereits: sein Einstellungsfenster ist jetzt vorn.").arg(program));
        return 0;
    case oxel::SingleInstance::Start::RaisedOnly:
        print(stderr,
              QStringLiteral("%1 läuft bereits: sein Einstellungsfenster ist jetzt vorn.").arg(program));
        if (!withOptions)
            return 0;
        print(stderr, QStringLiteral("Das laufende Programm ist älter und übernimmt keine Optionen; "
                                     "die Optionen dieses Aufrufs bleiben unbeachtet."));
        return 1;
    case oxel::SingleInstance::Start::Refused:
        print(stderr, QStringLiteral("%1 läuft bereits und konnte nicht alles übernehmen:\n%2")
                          .arg(program, instance.refusal()));
        return 1;
    case oxel::SingleInstance::Start::AlreadyRunning: break;
    }
    const QString text = QStringLiteral("%1 läuft bereits, antwortet aber nicht.\n"
                                        "Ein zweites Programm würde um den Com-Anschluss streiten "
                                        "und startet deshalb nicht.")
                             .arg(program);
    print(stderr, text);
    // Nobody would click it away; the running program's board stays as it is.
    if (!unattended)
        QMessageBox::warning(nullptr, QStringLiteral("oxel-display"), text);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    using oxel::CommandLine;
    const CommandLine::Result command = readCommandLine(argc, argv);
    switch (command.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion: print(stdout, command.text); return 0;
    case CommandLine::Action::Fail: print(stderr, command.text); return CommandLine::BadArguments;
    case CommandLine::Action::ExportViewer: return exportViewer(argc, argv, command.viewer);
    case CommandLine::Action::Run: break;
    }
    // Before anything opens the settings store.
    oxel::setCurrentProfile(command.options.profile);

    QApplication app(argc, argv);
    setApplicationNames();
    oxel::installGermanTranslations(app);
    // Installed, the desktop finds the program's entry and icon by these.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.oxel.display"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("oxel-display")));

    // With a profile every window's title names it; without one, none changes.
    std::optional<oxel::ProfileTitles> titles;
    if (!command.options.profile.isEmpty())
        titles.emplace(command.options.profile);

    oxel::SingleInstance instance(oxel::SingleInstance::defaultAddress(command.options.profile));
    const oxel::StartOptions &options = command.options;
    const bool withChoices = options.fullscreen || options.portIndex || options.layoutIndex ||
                             !options.loadFile.isEmpty() || options.unattended;
    if (const std::optional<int> exitCode = leaveToRunningProgram(instance, withChoices, options.unattended))
        return *exitCode;

    // Taken before the program is built: a request that comes during the
    // start waits for the event loop instead of ending the process at once.
    oxel::TerminationRequests termination;
    oxel::Program program;
    QObject::connect(&instance, &oxel::SingleInstance::raiseRequested, &program,
                     &oxel::Program::raiseSetupWindow);
    instance.setStartHandler([&program](const oxel::SingleInstance::Handover &later) {
        return program.takeOverStart(later.arguments, later.workingDirectory);
    });
    QObject::connect(&termination, &oxel::TerminationRequests::requested, &program, &oxel::Program::shutDown);
    program.show();
    // Applied from the event loop: a start option's message box then runs
    // inside it, and a request to end while the box shows ends the program
    // instead of only closing the box.
    QTimer::singleShot(0, &program, [&program, &command] { program.applyStartOptions(command.options); });
    return QApplication::exec();
}
