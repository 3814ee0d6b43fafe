#pragma once

// The running program: the Qt bindings of the platform seams, the session's
// models, the display window and the setup window, created in the start-up
// order and taken down when the setup window closes.

#include "autostartmenu.h"
#include "board/displaywindow.h"
#include "commandline.h"
#include "displaymenu.h"
#include "displayplacement.h"
#include "helpmenu.h"
#include "intermission/intermission.h"
#include "intermission/intermissionmenu.h"
#include "intermission/intermissionview.h"
#include "monitor/monitormenu.h"
#include "mqtt/mqttoutput.h"
#include "platform/awake/screensaverblockers.h"
#include "platform/core/mappedport.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/tcpportadapter.h"
#include "platform/core/usersettings.h"
#include "platform/gui/qtfilechooser.h"
#include "platform/gui/qtmessagebox.h"
#include "platform/gui/qttextmeasurer.h"
#include "platform/gui/screenwatcher.h"
#include "record/linerecorder.h"
#include "record/recordingmenu.h"
#include "screens/keepawake.h"
#include "screens/screenchoice.h"
#include "settings/configfiles.h"
#include "settings/settingssaver.h"
#include "setup/session.h"
#include "setup/setupwindow.h"
#include "web/controlchannel.h"
#include "web/weboutput.h"
#include "webmenu/brokermenu.h"
#include "webmenu/controlmenu.h"
#include "webmenu/networkmenu.h"

#include <QDir>
#include <QObject>

namespace oxel {

class Program : public QObject
{
    Q_OBJECT

public:
    // Runs the setup window's load: display window created hidden, window
    // width, port list, empty board, then the setup is applied.
    Program();
    ~Program() override;

    // How far each profile's setup window opens from the one before.
    static constexpr int OpeningShiftPixels = 40;

    Session &session() { return m_session; }
    DisplayWindow &displayWindow() { return m_displayWindow; }
    SetupWindow &setupWindow() { return m_setupWindow; }
    WebOutput &webOutput() { return m_web; }
    MqttOutput &mqttOutput() { return m_mqtt; }
    BrokerMenu &brokerMenu() { return m_brokerMenu; }
    DisplayPlacement &placement() { return m_placement; }
    MonitorMenu &monitor() { return m_monitor; }
    KeepAwake &keepAwake() { return m_keepAwake; }
    Intermission &intermission() { return m_intermission; }
    IntermissionView &intermissionView() { return m_intermissionView; }
    IntermissionMenu &intermissionMenu() { return m_intermissionMenu; }
    ControlChannel &control() { return m_control; }
    ControlMenu &controlMenu() { return m_controlMenu; }
    ConfigFiles &configFiles() { return m_configFiles; }
    // Null where the desktop has no autostart entries this program writes.
    AutostartMenu *autostart() { return m_autostart.get(); }

    void show();

    // The operator's setup at start, from the per-user settings store.
    void restoreSettings();
    // Keeps the setup for the next start: a moment after each change
    // (SettingsSaver) and when the setup window closes.
    void storeSettings();

    // The command line's choices for this run, after the restore and the
    // show: as if the operator made them in the setup window (Load, the
    // layout's option button, the port list, "Fullscreen", in that order).
    // Unattended, nothing waits for a click: the problems are logged and
    // shown in the setup and monitor windows' notice lines.
    void applyStartOptions(const StartOptions &options);
    // A later start's command line, handed over as typed, with the folder
    // it was typed in: read as this program reads its own, and applied as
    // if given at its start, without a box that waits. What could not be
    // used, or an empty text.
    QString takeOverStart(const QStringList &arguments, const QString &workingDirectory);
    // Another start of the program wants the operator to see this one.
    void raiseSetupWindow();
    // Ends the program as closing the setup window does: the setup is kept
    // and the display closed. Also while a start option's message box
    // shows: the start then goes no further.
    void shutDown();

private:
    // The problems met, the command line's own among them.
    QStringList applyOptions(const StartOptions &options, bool withoutWaiting, const char *whose);
    void showStartProblems(const QStringList &problems);
    void showNotices();
    void storeScreenSettings();
    void writeSettings(KeyValueStore &store) const;
    void storeIntermissionSettings();
    AboutFacts aboutFacts() const;
    bool m_ending = false;
    bool m_restoring = false;
    // What the notice lines say: the store's problem, then the start's.
    QString m_storeNotice;
    QString m_startNotice;
    static QList<ScreenSaverBlocker *>
    blockerList(const std::vector<std::unique_ptr<ScreenSaverBlocker>> &all);

    // A port number opens a serial device or a network address.
    QSerialPortAdapter m_serialPort;
    TcpPortAdapter m_networkPort{MappedPort::userEntries};
    MappedPort m_port{m_serialPort, m_networkPort, MappedPort::userEntries};
    QtTextMeasurer m_measurer;
    QtMessageBox m_messages;
    Session m_session{m_port, m_measurer, m_messages};
    // Shows whole frames: told by the decoder when one is open.
    DisplayWindow m_displayWindow{m_session.board,
                                  [this] { return m_session.decoder.lastByteOfOpenFrame(); }};
    SetupWindow m_setupWindow{m_session};
    // Save and Load share the folder and the file chosen last.
    QtFileChooser m_fileChooser{&m_setupWindow};
    ConfigFiles m_configFiles{m_session.colours, m_session.layouts, m_fileChooser, m_messages};
    // The board for browsers; off unless the settings turn it on.
    WebOutput m_web{m_session.board, [this] { return m_session.composer.composedLayout(); },
                    [this] { return m_session.decoder.inFrame(); }};
    // The board through a broker; off unless the settings turn it on.
    MqttOutput m_mqtt{m_session.board, [this] { return m_session.composer.composedLayout(); },
                      [this] { return m_session.decoder.inFrame(); }};
    // The display on the screen the operator chose, and the menu "Anzeige".
    ScreenWatcher m_screens;
    ScreenChoice m_screenChoice;
    DisplayPlacement m_placement{m_screenChoice, m_screens, m_displayWindow, m_session};
    std::vector<std::unique_ptr<ScreenSaverBlocker>> m_screenSaverBlockers =
        makeScreenSaverBlockers([this] { return m_displayWindow.windowHandle(); });
    KeepAwake m_keepAwake{blockerList(m_screenSaverBlockers)};
    DisplayMenu m_displayMenu{*m_setupWindow.menu(QStringLiteral("&Anzeige")),
                              m_placement,
                              m_screens,
                              m_session.board,
                              m_displayWindow,
                              m_keepAwake};
    // "Anzeige" > "Monitorfenster…": the display as the audience sees it.
    MonitorMenu m_monitor{*m_setupWindow.menu(QStringLiteral("&Anzeige")), m_session.board, m_setupWindow};
    // What the audience sees between races, and the menu "Zeigen".
    Intermission m_intermission{m_session.board};
    IntermissionView m_intermissionView{m_intermission, m_session.board};
    IntermissionMenu m_intermissionMenu{*m_setupWindow.menu(QStringLiteral("&Zeigen")), m_intermission,
                                        m_setupWindow};
    // "Anzeige" > "Beim Anmelden starten": this profile's autostart entry.
    std::unique_ptr<AutostartMenu> m_autostart;
    // The menu "Netzwerk": the board for browsers on or off, port, scope, addresses.
    NetworkMenu m_networkMenu{*m_setupWindow.menu(QStringLiteral("&Netzwerk")), m_web, m_setupWindow};
    BrokerMenu m_brokerMenu{*m_setupWindow.menu(QStringLiteral("&Netzwerk")), m_mqtt};
    // Switching what the audience sees over the network; off unless turned on.
    ControlChannel m_control;
    ControlMenu m_controlMenu{*m_setupWindow.menu(QStringLiteral("&Netzwerk")), m_control, m_web,
                              m_setupWindow};
    // Recording the line, from the menu "Aufzeichnung".
    LineRecorder m_recorder;
    RecordingMenu m_recordingMenu{
        *m_setupWindow.menu(QStringLiteral("Auf&zeichnung")), m_recorder,
        [this] { return QDir(m_configFiles.configFolder()).filePath(LineRecorder::FolderName); }, m_messages};
    // The setup kept a moment after each change, so a power cut loses nothing.
    SettingsSaver m_saver{[this](KeyValueStore &store) { writeSettings(store); },
                          [] { return std::make_unique<QSettingsStore>(openUserSettings()); }};
    // The menu "Hilfe", the last one.
    HelpMenu m_helpMenu{*m_setupWindow.menu(QStringLiteral("&Hilfe")), m_setupWindow,
                        [this] { return aboutFacts(); }};
};

} // namespace oxel
