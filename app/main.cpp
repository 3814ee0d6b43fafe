// The display converter: the setup window opens at start; "Fullscreen"
// shows the scoreboard on the display window.

#include "commandline.h"
#include "platform/germantranslations.h"
#include "program.h"

#include <QApplication>

#include <cstdio>

namespace {

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("OxelPCD"));
    QCoreApplication::setApplicationVersion(oxel::CommandLine::versionText());
}

// --help, --version and bad arguments are answered without a window, so they
// work where no display is reachable (a terminal on the venue PC).
oxel::CommandLine::Result readCommandLine(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    setApplicationNames();
    oxel::InstallGermanTranslations(core);
    return oxel::CommandLine::parse(QCoreApplication::arguments());
}

} // namespace

int main(int argc, char *argv[])
{
    using oxel::CommandLine;
    const CommandLine::Result command = readCommandLine(argc, argv);
    switch (command.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(command.text + QLatin1Char('\n')), stdout);
        return 0;
    case CommandLine::Action::Fail:
        std::fputs(qPrintable(command.text + QLatin1Char('\n')), stderr);
        return CommandLine::BadArguments;
    case CommandLine::Action::Run: break;
    }

    QApplication app(argc, argv);
    setApplicationNames();
    oxel::InstallGermanTranslations(app);

    oxel::Program program;
    program.show();
    program.applyStartOptions(command.options);
    return QApplication::exec();
}
