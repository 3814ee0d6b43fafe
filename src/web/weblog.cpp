/*
 * Defines the web log category, which drops debug messages by default.
 */
#include "web/weblog.h"

namespace oxel {

Q_LOGGING_CATEGORY(lcWeb, "oxel.web", QtWarningMsg)

} // namespace oxel
