#include "program.h"

#include "platform/core/documentsfolder.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "settings/storedsettings.h"

#include <QCoreApplication>

namespace oxel {

Program::Program()
{
    // The members above are the first steps of the load: the display window
    // exists and is hidden, the setup window has its width and its port
    // list. What is left is emptying the board and applying the setup.
    m_session.board.ClearBoard();
    restoreSettings();
    m_form2.showPortIndex();

    connect(&m_form2, &Form2::saveRequested, this, [this] { m_configFiles.SaveConfigFile(); });
    connect(&m_form2, &Form2::loadRequested, this, [this] { m_configFiles.LoadConfigFile(); });
    connect(&m_form2, &Form2::closing, this, &Program::shutDown);
    // The recorder sees the bytes where the port hands them to the decoder.
    connect(&m_recorder, &LineRecorder::recordingChanged, this,
            [this](bool recording) { m_port.setTap(recording ? &m_recorder : nullptr); });
    // Every press of "Fullscreen" brings the display to the front, also
    // when it is shown already behind the setup window.
    m_session.composer.setShownHandler([this] { m_form1.present(); });
    // The operator's screen settings are kept at once, not only at the close.
    connect(&m_placement, &DisplayPlacement::chosen, this, &Program::storeScreenSettings);
    connect(&m_displayMenu, &DisplayMenu::keepAwakeToggled, this, &Program::storeScreenSettings);
}

void Program::storeScreenSettings()
{
    QSettingsStore store(OpenUserSettings());
    m_screenChoice.store(store);
    m_keepAwake.store(store);
    store.sync();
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
    m_form2.show();
}

void Program::restoreSettings()
{
    QSettingsStore store(OpenUserSettings());
    RestoreSettings(store, m_session, m_configFiles, DocumentsFolder());
    m_web.restoreSettings(store);
    m_screenChoice.restore(store);
    m_keepAwake.restore(store);
    m_placement.place();
    m_displayMenu.refresh();
}

void Program::storeSettings()
{
    // A store that cannot be written does not hold up the close.
    QSettingsStore store(OpenUserSettings());
    StoreSettings(store, m_session);
    m_web.storeSettings(store);
    m_screenChoice.store(store);
    m_keepAwake.store(store);
}

void Program::applyStartOptions(const StartOptions &options)
{
    if (!options.loadFile.isEmpty())
        m_configFiles.LoadConfigFileFrom(options.loadFile);
    if (options.layoutIndex)
        m_session.layouts.optionClicked(*options.layoutIndex);
    if (options.portIndex) {
        m_session.link.selectPort(*options.portIndex);
        m_form2.showPortIndex();
    }
    if (options.fullscreen)
        m_session.composer.fullscreenClicked(m_session.link.PortIndex(), m_session.layouts.LayoutIndex(),
                                             m_session.layouts.captionTexts());
}

void Program::raiseSetupWindow()
{
    if (m_form2.isMinimized())
        m_form2.showNormal();
    else
        m_form2.show();
    m_form2.raise();
    m_form2.activateWindow();
}

void Program::shutDown()
{
    storeSettings();
    m_form1.close();
    QCoreApplication::exit(0);
}

} // namespace oxel
