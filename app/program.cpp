#include "program.h"

#include "platform/core/documentsfolder.h"
#include "platform/core/profile.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "platform/seams/logging.h"
#include "settings/storedsettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace oxel {

Program::Program()
{
    // The members above are the first steps of the load: the display window
    // exists and is hidden, the setup window has its width and its port
    // list. What is left is emptying the board and applying the setup.
    m_session.board.clearTexts();
    // A profile's recordings lie beside the others' and carry its name.
    m_recorder.setProfile(currentProfile());
    if (AutostartEntry::supported())
        m_autostart = std::make_unique<AutostartMenu>(
            *m_setupWindow.menu(QStringLiteral("&Anzeige")),
            AutostartEntry(currentProfile(), QCoreApplication::applicationFilePath()), m_messages);
    m_web.setControl(&m_control);
    restoreSettings();
    m_setupWindow.showPortIndex();
    // Each profile's setup window a title bar lower and to the right, so
    // two that start together do not open exactly on top of each other.
    const int shift = OpeningShiftPixels * (profileNumber(currentProfile()) % 8);
    m_setupWindow.setOpeningShift(QPoint(shift, shift));

    connect(&m_setupWindow, &SetupWindow::saveRequested, this, [this] { m_configFiles.saveConfigFile(); });
    connect(&m_setupWindow, &SetupWindow::loadRequested, this, [this] { m_configFiles.loadConfigFile(); });
    connect(&m_setupWindow, &SetupWindow::closing, this, &Program::shutDown);
    // The recorder sees the bytes where the port hands them to the decoder.
    connect(&m_recorder, &LineRecorder::recordingChanged, this,
            [this](bool recording) { m_port.setTap(recording ? &m_recorder : nullptr); });
    // Every press of "Fullscreen" brings the display to the front, also
    // when it is shown already behind the setup window.
    // The start's problems were seen by whoever shows the display again.
    m_session.composer.setShownHandler([this] {
        m_displayWindow.present();
        showStartProblems({});
    });
    // The operator's screen settings are kept at once, not only at the close.
    connect(&m_placement, &DisplayPlacement::chosen, this, &Program::storeScreenSettings);
    connect(&m_displayMenu, &DisplayMenu::keepAwakeToggled, this, &Program::storeScreenSettings);
    // Everything else that is stored is kept a moment after it changes
    // (a Load changes colours and captions), so a power cut loses nothing.
    connect(&m_session.colours, &ColourModel::groupRepainted, &m_saver, &SettingsSaver::changed);
    connect(&m_session.layouts, &LayoutChooser::boxesChanged, &m_saver, &SettingsSaver::changed);
    connect(&m_setupWindow, &SetupWindow::portChosen, &m_saver, &SettingsSaver::changed);
    connect(&m_web, &WebOutput::changed, &m_saver, &SettingsSaver::changed);
    connect(&m_mqtt, &MqttOutput::changed, &m_saver, &SettingsSaver::changed);
    connect(&m_saver, &SettingsSaver::saved, this, [this](const QString &problem) {
        m_storeNotice = problem;
        showNotices();
    });
    // Between races: the display and the monitor show the choice, the
    // display's free keys switch, and every choice is kept at once.
    m_displayWindow.setCover(&m_intermissionView);
    m_monitor.window().setCover(&m_intermissionView);
    connect(&m_displayWindow, &DisplayWindow::keyTyped, this,
            [this](Qt::KeyboardModifiers modifiers, const QString &text) {
                if (const std::optional<Shown> shown = shownForKey(modifiers, text))
                    m_intermission.show(*shown, QStringLiteral("Taste"));
            });
    connect(&m_intermission, &Intermission::changed, this, &Program::storeIntermissionSettings);
    connect(&m_intermission, &Intermission::slidesChanged, this, &Program::storeIntermissionSettings);
    // Every output follows: the control API's answers, the web feed (page,
    // overlay, /board.json) and the broker's feed carry the choice and the
    // message.
    const auto follow = [this] {
        m_control.setState({m_intermission.shown(), m_intermission.message()});
        m_web.setShown(shownName(m_intermission.shown()), m_intermission.message());
        m_mqtt.setShown(shownName(m_intermission.shown()), m_intermission.message());
    };
    follow();
    connect(&m_intermission, &Intermission::changed, this, follow);
    // From the network: the control API's switches.
    connect(&m_control, &ControlChannel::switchRequested, this,
            [this](const ControlState &state, const QString &source) {
                m_intermission.setMessage(state.message, source);
                m_intermission.show(state.shown, source);
            });
    connect(&m_controlMenu, &ControlMenu::toggled, this, &Program::storeIntermissionSettings);
}

void Program::storeIntermissionSettings()
{
    if (m_restoring)
        return;
    QSettingsStore store(openUserSettings());
    m_intermission.store(store);
    m_control.store(store);
    store.sync();
}

void Program::storeScreenSettings()
{
    QSettingsStore store(openUserSettings());
    m_screenChoice.store(store);
    m_keepAwake.store(store);
    store.sync();
}

AboutFacts Program::aboutFacts() const
{
    AboutFacts facts;
    facts.version = QStringLiteral(OXEL_VERSION);
    facts.settingsFile = userSettingsFile(currentProfile());
    facts.configFolder = m_configFiles.configFolder();
    facts.recordingsFolder = QDir(m_configFiles.configFolder()).filePath(LineRecorder::FolderName);
    return facts;
}

QList<ScreenSaverBlocker *> Program::blockerList(const std::vector<std::unique_ptr<ScreenSaverBlocker>> &all)
{
    QList<ScreenSaverBlocker *> list;
    for (const auto &blocker : all)
        list.append(blocker.get());
    return list;
}

Program::~Program() = default;

void Program::show()
{
    m_setupWindow.show();
}

void Program::restoreSettings()
{
    // Each profile its own factory web port, so two never fight for one.
    m_web.setFactoryPort(quint16(WebOutput::DefaultPort + profileNumber(currentProfile())));
    QSettingsStore store(openUserSettings());
    oxel::restoreSettings(store, m_session, m_configFiles, documentsFolder());
    // Profiles share the configuration folder; Save proposes the profile's
    // own file there, so one board's save never overwrites the other's.
    if (!currentProfile().isEmpty())
        m_configFiles.setConfigFile(
            QDir(m_configFiles.configFolder()).filePath(currentProfile() + QStringLiteral(".cfg")));
    m_control.restore(store);
    {
        // The key is shown only when the operator turns control on.
        const QSignalBlocker quiet(m_controlMenu.action());
        m_controlMenu.action()->setChecked(m_control.enabled());
    }
    m_web.restoreSettings(store);
    m_mqtt.restoreSettings(store);
    m_screenChoice.restore(store);
    m_keepAwake.restore(store);
    // A store that is not read (a FIFO, a link to a device, far too large)
    // is said where the operator looks; the log says it too.
    m_storeNotice = store.problem();
    showNotices();
    m_restoring = true;
    m_intermission.restore(store);
    m_restoring = false;
    m_placement.place();
    m_displayMenu.refresh();
}

void Program::writeSettings(KeyValueStore &store) const
{
    oxel::storeSettings(store, m_session);
    m_web.storeSettings(store);
    m_mqtt.storeSettings(store);
    m_screenChoice.store(store);
    m_keepAwake.store(store);
    m_intermission.store(store);
    m_control.store(store);
}

void Program::storeSettings()
{
    // A store that cannot be written does not hold up the close.
    m_saver.saveNow();
}

void Program::applyStartOptions(const StartOptions &options)
{
    (void)applyOptions(options, options.unattended, "unattended start");
}

QString Program::takeOverStart(const QStringList &arguments, const QString &workingDirectory)
{
    const CommandLine::Result command = CommandLine::parse(arguments, workingDirectory);
    QString refusal;
    if (m_ending)
        refusal = QStringLiteral("Das Programm endet gerade.");
    else if (command.action == CommandLine::Action::Fail)
        refusal = command.text;
    else if (command.action != CommandLine::Action::Run)
        refusal = QStringLiteral("Das beantwortet der neue Aufruf selbst, nicht das laufende Programm.");
    else if (command.options.profile != currentProfile())
        refusal = QStringLiteral("--profile %1: hier läuft ein anderes Profil.").arg(command.options.profile);
    if (!refusal.isEmpty()) {
        qCWarning(lcStart).noquote() << "a later start's options refused:" << refusal;
        showStartProblems({refusal});
        raiseSetupWindow();
        return refusal;
    }
    const StartOptions &options = command.options;
    // The display shown at once stays in front; otherwise the operator who
    // opened a file or chose a layout sees the setup window.
    if (!options.fullscreen)
        raiseSetupWindow();
    const bool anyChoice = options.fullscreen || options.portIndex || options.layoutIndex ||
                           !options.loadFile.isEmpty() || !options.problems.isEmpty();
    if (!anyChoice)
        return {};
    qCInfo(lcStart).noquote() << "a later start's options:" << arguments.mid(1).join(QLatin1Char(' '));
    return applyOptions(options, true, "later start").join(QLatin1Char('\n'));
}

QStringList Program::applyOptions(const StartOptions &options, bool withoutWaiting, const char *whose)
{
    QStringList problems;
    const auto note = [&problems, whose](const QString &text) {
        qCWarning(lcStart).noquote() << QStringLiteral("%1, shown without waiting:").arg(QLatin1String(whose))
                                     << text;
        problems << text;
    };
    for (const QString &problem : options.problems)
        note(problem);
    // Each step may show a message box; a request to end that comes while it
    // shows ends the start there. Without waiting, the boxes' texts are noted.
    if (withoutWaiting)
        m_messages.setSink(note);
    const auto sinkEnds = qScopeGuard([this] { m_messages.setSink({}); });
    if (!options.loadFile.isEmpty())
        m_configFiles.loadConfigFileFrom(options.loadFile);
    if (m_ending)
        return problems;
    if (options.layoutIndex)
        m_session.layouts.optionClicked(*options.layoutIndex);
    if (options.portIndex) {
        m_session.link.selectPort(*options.portIndex);
        m_setupWindow.showPortIndex();
        m_saver.changed();
    }
    if (options.fullscreen && !m_ending) {
        const int port = m_session.link.portIndex();
        // The refusal without its box. Unattended, nobody is there to
        // choose a port: the audience sees the board as stored rather than
        // nothing, and the operator the reason.
        if (port == 0 && withoutWaiting) {
            note(DisplayComposer::NoPortMessage);
            if (options.unattended)
                m_session.composer.showDisplay(m_session.layouts.layoutIndex(),
                                               m_session.layouts.captionTexts());
        } else {
            m_session.composer.fullscreenClicked(port, m_session.layouts.layoutIndex(),
                                                 m_session.layouts.captionTexts());
        }
    }
    if (!m_ending) {
        if (options.message)
            m_intermission.setMessage(*options.message, QStringLiteral("Befehlszeile"));
        if (options.shown)
            m_intermission.show(*options.shown, QStringLiteral("Befehlszeile"));
    }
    if (!problems.isEmpty())
        showStartProblems(problems);
    return problems;
}

void Program::showStartProblems(const QStringList &problems)
{
    m_startNotice = problems.join(QLatin1Char('\n'));
    showNotices();
}

// The store's problem and the start's stand side by side: a save that
// succeeds clears its own, never a start problem the operator has not seen.
void Program::showNotices()
{
    QStringList lines;
    for (const QString *notice : {&m_storeNotice, &m_startNotice})
        if (!notice->isEmpty())
            lines.append(*notice);
    const QString text = lines.join(QLatin1Char('\n'));
    m_setupWindow.showNotice(text);
    m_monitor.window().showNotice(text);
}

void Program::raiseSetupWindow()
{
    if (m_setupWindow.isMinimized())
        m_setupWindow.showNormal();
    else
        m_setupWindow.show();
    m_setupWindow.raise();
    m_setupWindow.activateWindow();
}

void Program::shutDown()
{
    if (m_ending)
        return;
    m_ending = true;
    storeSettings();
    m_displayWindow.close();
    QCoreApplication::exit(0);
}

} // namespace oxel
