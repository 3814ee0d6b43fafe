#pragma once

// The web output's logging category "oxel.web": why a listen failed, why a
// connection was refused or a viewer dropped.

#include <QLoggingCategory>

namespace oxel {

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

} // namespace oxel
