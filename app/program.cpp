#include "program.h"

#include "platform/documentsfolder.h"
#include "platform/qsettingsstore.h"
#include "platform/qtfilechooser.h"
#include "platform/usersettings.h"
#include "settings/configfiles.h"
#include "settings/storedsettings.h"

#include <QCoreApplication>

#include <memory>

namespace oxel {

Program::Program()
{
    // The members above are the first steps of the load: the display window
    // exists and is hidden, the setup window has its width and its port
    // list. What is left is emptying the board and applying the setup.
    m_session.board.ClearBoard();
    restoreSettings();
    m_form2.showPortIndex();

    connect(&m_form2, &Form2::closing, this, &Program::shutDown);
}

Program::~Program() = default;

void Program::show()
{
    m_form2.show();
}

void Program::restoreSettings()
{
    // Save and Load share the folder and the file chosen last; the two
    // connections own them, so they live exactly as long as the setup window.
    struct ConfigCommands
    {
        ConfigCommands(Session &session, QWidget *window, MessageBox &messages)
            : chooser(window)
            , files(session.colours, session.layouts, chooser, messages)
        {
        }
        QtFileChooser chooser;
        ConfigFiles files;
    };
    const auto commands = std::make_shared<ConfigCommands>(m_session, &m_form2, m_messages);

    QSettingsStore store(OpenUserSettings());
    RestoreSettings(store, m_session, commands->files, DocumentsFolder());

    connect(&m_form2, &Form2::saveRequested, this, [commands] { commands->files.SaveConfigFile(); });
    connect(&m_form2, &Form2::loadRequested, this, [commands] { commands->files.LoadConfigFile(); });
}

void Program::storeSettings()
{
    // A store that cannot be written does not hold up the close.
    QSettingsStore store(OpenUserSettings());
    StoreSettings(store, m_session);
}

void Program::shutDown()
{
    storeSettings();
    m_form1.close();
    QCoreApplication::exit(0);
}

} // namespace oxel
