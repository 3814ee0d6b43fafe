/*
 * Turns the argument list of a start into one Result: an action plus the data that action needs.
 * QCommandLineParser splits the arguments, then parse() checks the values itself and stops at the
 * first problem, which failure() wraps as a Fail result with German text. Help, version and the
 * viewer export return early; what remains is a normal start, whose choices go into StartOptions.
 * Nothing is printed, opened or applied here: main() acts on the returned action, so parsing also
 * works without a window.
 */
#include "commandline.h"

#include "mqtt/brokerurl.h"
#include "mqtt/mqtttopics.h"
#include "platform/core/profile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace oxel {

namespace {

// A whole decimal number within [low, high]; "off" stands for port 0.
std::optional<int> numberIn(const QString &text, int low, int high)
{
    // toInt() clears ok for empty text, for "3.5" and for a number too large for int, so these end
    // like an out-of-range value. Base 10 is fixed: "010" is 10, and "0x10" is refused.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Builds a fresh Result, so options read before the problem are not handed on: a bad --layout
// after a good --port returns default options. The prefix and the pointer to --help are added
// here, so callers pass only the bare sentence.
CommandLine::Result failure(const QString &message)
{
    CommandLine::Result result;
    result.action = CommandLine::Action::Fail;
    result.text = QStringLiteral("oxel-display: ") + message +
                  QStringLiteral("\nEine Übersicht der Optionen zeigt: oxel-display --help");
    return result;
}

} // namespace

// Also serves main() as the application version, so both carry the same text.
QString CommandLine::versionText()
{
    return QStringLiteral("oxel-display %1").arg(QStringLiteral(OXEL_VERSION));
}

// The order of the checks decides which answer wins: parser errors, help, version, surplus files,
// viewer export, then the start options one by one. With several bad values only the first one
// checked is reported.
CommandLine::Result CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Zeigt die Anzeigetafel des Zeitmessgeräts groß auf einem Bildschirm oder Projektor.\n"
        "Ohne Optionen öffnet sich das Einstellungsfenster mit der gespeicherten Einstellung."));
    // A single dash then works like two: -port 3 means --port 3 instead of a bundle of the letters
    // p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe und endet."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Version und endet."));
    const QCommandLineOption fullscreen(
        QStringLiteral("fullscreen"),
        QStringLiteral("Zeigt gleich beim Start die Vollbildanzeige, wie ein Klick auf \"Fullscreen\"."));
    // The value name at the end makes this an option that takes a value, as --port 3 or --port=3.
    // Without a value the parser reports an error; options declared without a value name, such as
    // --fullscreen, are plain switches.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Wählt für diesen Start den Com-Anschluss N (1 bis 16, "
                                                 "0 oder off: keiner)."),
                                  QStringLiteral("N"));
    const QCommandLineOption layout(
        QStringLiteral("layout"),
        QStringLiteral("Wählt für diesen Start das Layout N (1 bis 6, von links gezählt)."),
        QStringLiteral("N"));
    const QCommandLineOption load(
        QStringLiteral("load"),
        QStringLiteral("Lädt beim Start die Konfigurationsdatei DATEI, wie \"Load\"."),
        QStringLiteral("DATEI"));
    const QCommandLineOption unattended(
        QStringLiteral("unattended"),
        QStringLiteral(
            "Start ohne Bediener (beim Hochfahren, beim Anmelden): Probleme beim Start werden "
            "protokolliert und angezeigt, ohne auf einen Klick zu warten, und der Start geht weiter."));
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("Startet das Profil NAME (Buchstaben, Ziffern, - und _): eigene gespeicherte "
                       "Einstellung, eigene Fenstertitel, eigener Port der Anzeige im Browser; so laufen "
                       "zwei Anzeigen an einem PC nebeneinander."),
        QStringLiteral("NAME"));
    const QCommandLineOption exportViewer(
        QStringLiteral("export-viewer"),
        QStringLiteral("Schreibt die Anzeigeseite für einen Broker (MQTT über WebSockets) als Dateien in "
                       "den Ordner ORDNER und endet; dazu gehört --broker-url."),
        QStringLiteral("ORDNER"));
    const QCommandLineOption brokerUrl(
        QStringLiteral("broker-url"),
        QStringLiteral("Die Adresse, unter der Browser den Broker erreichen (ws://… oder wss://…)."),
        QStringLiteral("URL"));
    const QCommandLineOption topic(
        QStringLiteral("topic"),
        QStringLiteral("Das Thema der Anzeige beim Broker (sonst das eingestellte, ab Werk oxel/board)."),
        QStringLiteral("THEMA"));
    const QCommandLineOption show(
        QStringLiteral("show"),
        QStringLiteral(
            "Zeigt dem Publikum WAS: board (die Tafel), pause (die Pausenbilder), text (den Text), "
            "clock (die Uhrzeit) oder black (schwarz)."),
        QStringLiteral("WAS"));
    const QCommandLineOption text(
        QStringLiteral("text"),
        QStringLiteral("Der Text für \"Text\": bis zu 3 Zeilen (getrennt durch \\n), zusammen höchstens 200 "
                       "Zeichen."),
        QStringLiteral("TEXT"));
    parser.addOptions({help, version, fullscreen, port, layout, load, unattended, profile, exportViewer,
                       brokerUrl, topic, show, text});
    // This only describes the argument in the help text. The parser accepts any number of
    // positional arguments, so the limit of one is checked below.
    parser.addPositionalArgument(
        QStringLiteral("DATEI"),
        QStringLiteral("Eine Konfigurationsdatei, wie mit --load (so öffnet der Desktop "
                       "eine .cfg-Datei mit diesem Programm)."),
        QStringLiteral("[DATEI]"));

    // parse() returns false on an unknown option or a missing value, where process() would end the
    // process itself. As this comes before the help check, --help beside an unknown option gives
    // the error, not the help.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    const QDir base = workingDirectory.isEmpty() ? QDir::current() : QDir(workingDirectory);

    Result result;
    if (parser.isSet(help)) {
        result.action = Action::ShowHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::ShowVersion;
        result.text = versionText();
        return result;
    }
    const QStringList files = parser.positionalArguments();
    // A file may be named once, either bare or with --load. The last one is reported as surplus:
    // "a.cfg b.cfg" and "--load a.cfg b.cfg" both name b.cfg.
    if (files.size() > 1 || (files.size() == 1 && parser.isSet(load)))
        return failure(QStringLiteral("Unbekanntes Argument: %1").arg(files.constLast()));

    // Any of the three options selects the export, so --topic alone also ends in the message that
    // folder and URL belong together. This branch always returns, so the start options below are
    // not read for an export.
    if (parser.isSet(exportViewer) || parser.isSet(brokerUrl) || parser.isSet(topic)) {
        if (!parser.isSet(exportViewer) || !parser.isSet(brokerUrl))
            return failure(QStringLiteral("--export-viewer ORDNER und --broker-url URL gehören zusammen."));
        if (!files.isEmpty())
            return failure(QStringLiteral("Unbekanntes Argument: %1").arg(files.constFirst()));
        const std::optional<BrokerUrl> broker = parseBrokerUrl(parser.value(brokerUrl));
        if (!broker || broker->transport != BrokerUrl::Transport::WebSockets)
            return failure(
                QStringLiteral("--broker-url %1: Browser brauchen eine Adresse mit ws:// oder wss://.")
                    .arg(withoutUserInfo(parser.value(brokerUrl))));
        if (parser.isSet(topic) && !MqttTopics::validPrefix(parser.value(topic)))
            return failure(QStringLiteral("--topic %1: das Thema darf nicht leer sein und kein + oder # "
                                          "enthalten.")
                               .arg(parser.value(topic)));
        result.action = Action::ExportViewer;
        // A relative folder is resolved against base, an absolute one is kept as given.
        result.viewer.folder = QFileInfo(base, parser.value(exportViewer)).absoluteFilePath();
        result.viewer.brokerUrl = broker->toString();
        // Empty when --topic was not given; exportViewer() in main.cpp then takes the topic from
        // the settings store.
        result.viewer.topic = parser.value(topic);
        return result;
    }

    StartOptions &options = result.options;
    if (parser.isSet(profile)) {
        options.profile = parser.value(profile);
        if (!isValidProfileName(options.profile))
            return failure(QStringLiteral("--profile %1: ein Profilname besteht aus 1 bis %2 Buchstaben "
                                          "(A bis Z, a bis z), Ziffern, - und _.")
                               .arg(options.profile)
                               .arg(MaxProfileNameLength));
    }
    if (parser.isSet(show)) {
        options.shown = shownNamed(parser.value(show));
        if (!options.shown)
            return failure(QStringLiteral("--show %1: möglich sind board, pause, text, clock und black.")
                               .arg(parser.value(show)));
    }
    if (parser.isSet(text)) {
        // "\n" written out on a command line stands for a line end.
        const QString message =
            QString(parser.value(text)).replace(QLatin1String("\\n"), QLatin1String("\n"));
        // The text is checked with its real line ends, after the replacement above, and only then
        // normalised for storing.
        if (const QString problem = messageProblem(message); !problem.isEmpty())
            return failure(QStringLiteral("--text: %1").arg(problem));
        options.message = normalisedMessage(message);
    }
    options.fullscreen = parser.isSet(fullscreen);
    // Must be set before the file check at the end, which depends on it.
    options.unattended = parser.isSet(unattended);
    if (parser.isSet(port)) {
        const QString value = parser.value(port);
        // "off" in any letter case becomes 0, the same as the number 0. The test below asks
        // whether a value is present, not whether it is nonzero, so 0 passes while "17" or "abc"
        // fails.
        options.portIndex = value.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0
                                ? std::optional<int>(0)
                                : numberIn(value, 0, 16);
        if (!options.portIndex)
            return failure(
                QStringLiteral("--port %1: der Com-Anschluss ist eine Zahl von 1 bis 16, oder 0 oder off.")
                    .arg(value));
    }
    if (parser.isSet(layout)) {
        const QString value = parser.value(layout);
        const std::optional<int> number = numberIn(value, 1, 6);
        if (!number)
            return failure(QStringLiteral("--layout %1: das Layout ist eine Zahl von 1 bis 6.").arg(value));
        // Counted from 1 on the command line and from 0 inside: 1 becomes 0, 6 becomes 5.
        options.layoutIndex = *number - 1;
    }
    if (parser.isSet(load) || !files.isEmpty()) {
        // Both sources cannot be present here, as the check on surplus files has refused that.
        const QString value = files.isEmpty() ? parser.value(load) : files.constFirst();
        // Messages repeat the file the way it was given, with --load in front only if that was
        // typed.
        const QString shown = files.isEmpty() ? QStringLiteral("--load ") + value : value;
        const QFileInfo file(base, value);
        QString problem;
        if (!file.exists())
            problem = QStringLiteral("%1: diese Datei gibt es nicht.").arg(shown);
        else if (!file.isFile())
            problem = QStringLiteral("%1: das ist keine gewöhnliche Datei.").arg(shown);
        // Unattended, the start goes on with the stored setup.
        if (!problem.isEmpty() && !options.unattended)
            return failure(problem);
        // A problem that gets this far belongs to an unattended start: it is added to the list and
        // loadFile stays empty. Otherwise the path is stored as absolute, so it no longer depends
        // on the working directory.
        if (problem.isEmpty())
            options.loadFile = file.absoluteFilePath();
        else
            options.problems << problem;
    }
    // The action is still its default, Run.
    return result;
}

} // namespace oxel
