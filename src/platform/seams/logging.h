#pragma once

// The logging categories of the subsystems (the screens between races keep
// theirs, "oxel.show", beside their logic). Warnings are on by default, the
// rest off; QT_LOGGING_RULES turns them on, for example "oxel.*.debug=true".

#include <QLoggingCategory>

namespace oxel {

Q_DECLARE_LOGGING_CATEGORY(lcLink)     // "oxel.link": the serial port and the frame decoder
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)  // "oxel.display": the display board and its window
Q_DECLARE_LOGGING_CATEGORY(lcCompose)  // "oxel.compose": the display composer and layouts
Q_DECLARE_LOGGING_CATEGORY(lcSetup)    // "oxel.setup": the setup window and its editors
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "oxel.settings": the settings store and configuration files
Q_DECLARE_LOGGING_CATEGORY(lcRecord)   // "oxel.record": recording the line
Q_DECLARE_LOGGING_CATEGORY(lcStart)    // "oxel.start": translations, one program at a time
Q_DECLARE_LOGGING_CATEGORY(lcScreens)  // "oxel.screens": the display's screen, the screensaver held off
Q_DECLARE_LOGGING_CATEGORY(
    lcWeb) // "oxel.web": why a listen failed, a connection was refused, a viewer dropped
Q_DECLARE_LOGGING_CATEGORY(lcQr)   // "oxel.qr": QR codes of the web output's addresses
Q_DECLARE_LOGGING_CATEGORY(lcMqtt) // "oxel.mqtt": the broker output: failed connections and why, retries

} // namespace oxel
