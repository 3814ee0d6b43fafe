/*
 * Defines the category objects that the logging macros test before they build a message; with
 * QtWarningMsg as threshold, qCDebug and qCInfo lines cost little more than that test until a rule
 * enables them.
 */
#include "platform/seams/logging.h"

namespace oxel {

Q_LOGGING_CATEGORY(lcLink, "oxel.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDisplay, "oxel.display", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCompose, "oxel.compose", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSetup, "oxel.setup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "oxel.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRecord, "oxel.record", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStart, "oxel.start", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScreens, "oxel.screens", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWeb, "oxel.web", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQr, "oxel.qr", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMqtt, "oxel.mqtt", QtWarningMsg)

} // namespace oxel
