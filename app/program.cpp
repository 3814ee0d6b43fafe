#include "program.h"

#include "platform/core/documentsfolder.h"
#include "platform/core/profile.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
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

    connect(&m_setupWindow, &SetupWindow::saveRequested, this, [this] { m_configFiles.saveConfigFile(); });
    connect(&m_setupWindow, &SetupWindow::loadRequested, this, [this] { m_configFiles.loadConfigFile(); });
    connect(&m_setupWindow, &SetupWindow::closing, this, &Program::shutDown);
    // The recorder sees the bytes where the port hands them to the decoder.
    connect(&m_recorder, &LineRecorder::recordingChanged, this,
            [this](bool recording) { m_port.setTap(recording ? &m_recorder : nullptr); });
    // Every press of "Fullscreen" brings the display to the front, also
    // when it is shown already behind the setup window.
    m_session.composer.setShownHandler([this] { m_displayWindow.present(); });
    // The operator's screen settings are kept at once, not only at the close.
    connect(&m_placement, &DisplayPlacement::chosen, this, &Program::storeScreenSettings);
    connect(&m_displayMenu, &DisplayMenu::keepAwakeToggled, this, &Program::storeScreenSettings);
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
    facts.settingsFile = openUserSettings()->fileName();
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
    m_restoring = true;
    m_intermission.restore(store);
    m_restoring = false;
    m_placement.place();
    m_displayMenu.refresh();
}

void Program::storeSettings()
{
    // A store that cannot be written does not hold up the close.
    QSettingsStore store(openUserSettings());
    oxel::storeSettings(store, m_session);
    m_web.storeSettings(store);
    m_mqtt.storeSettings(store);
    m_screenChoice.store(store);
    m_keepAwake.store(store);
    m_intermission.store(store);
    m_control.store(store);
}

void Program::applyStartOptions(const StartOptions &options)
{
    // Each step may show a message box; a request to end that comes while it
    // shows ends the start there.
    m_messages.setUnattended(options.unattended);
    const auto unattendedEnds = qScopeGuard([this] { m_messages.setUnattended(false); });
    if (!options.loadFile.isEmpty())
        m_configFiles.loadConfigFileFrom(options.loadFile);
    if (m_ending)
        return;
    if (options.layoutIndex)
        m_session.layouts.optionClicked(*options.layoutIndex);
    if (options.portIndex) {
        m_session.link.selectPort(*options.portIndex);
        m_setupWindow.showPortIndex();
    }
    if (options.fullscreen && !m_ending)
        m_session.composer.fullscreenClicked(m_session.link.portIndex(), m_session.layouts.layoutIndex(),
                                             m_session.layouts.captionTexts());
    if (m_ending)
        return;
    if (options.message)
        m_intermission.setMessage(*options.message, QStringLiteral("Befehlszeile"));
    if (options.shown)
        m_intermission.show(*options.shown, QStringLiteral("Befehlszeile"));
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
