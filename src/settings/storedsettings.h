#pragma once

// The operator's setup between runs: restoreSettings applies the settings
// store to the running program at start, storeSettings writes it back when
// the setup window closes. Application "OxelPCD", section "Settings", keys
// "data01" .. "data20".

#include <QString>

namespace oxel {

class ConfigFiles;
class KeyValueStore;
struct Session;

inline constexpr const char *ConfigFolderName = "Oxel-PCDC";
inline constexpr const char *DefaultConfigFileName = "Default.cfg";

// Fixes configFolder in `documentsFolder` (creating it when nothing of that
// name exists) and the proposed configFile, then sets the fifteen slider
// values, the fourteen captions, the port and the layout, in that order.
// Any stored text gives valid values: channels are held to 0..255, a port
// above 16 is "off", a layout above 5 is layout 0.
void restoreSettings(KeyValueStore &store, Session &session, ConfigFiles &files,
                     const QString &documentsFolder);

// Writes all twenty keys. False when the store could not be written; the
// caller goes on closing all the same.
bool storeSettings(KeyValueStore &store, const Session &session);

} // namespace oxel
