#include "settings/storedsettings.h"

#include "compose/captiontexts.h"
#include "platform/core/documentsfolder.h"
#include "platform/seams/keyvaluestore.h"
#include "platform/seams/logging.h"
#include "settings/configfiles.h"
#include "settings/storedvalues.h"
#include "setup/colourcodes.h"
#include "setup/session.h"

#include <QDir>

#include <array>

namespace oxel {

namespace {

const QString Section = QStringLiteral("Settings");

QString key(int n)
{
    return QStringLiteral("data%1").arg(n, 2, 10, QLatin1Char('0'));
}

constexpr int FirstCaptionKey = 6;
constexpr int PortLayoutKey = 20;

const std::array<const char *, ColourGroups> ColourDefaults = {
    "255255000", "000000000", "200200000", "050050000", "000000000",
};
const std::array<const char *, CaptionSlots> CaptionDefaults = {
    "Laufzeit:", "Startnummer:", "Laufzeit:", "Startnummer:", "Laufzeit:", "Speed:", "Lauf A",
    "Lane 1",    "Lane 2",       "Startnr:",  "Startnr:",     "Lane1:",    "Lane2:", "1. Vorlauf",
};

} // namespace

void restoreSettings(KeyValueStore &store, Session &session, ConfigFiles &files,
                     const QString &documentsFolder)
{
    // Without a documents folder the dialogs start wherever the platform
    // chooses; without the folder they start in the documents folder.
    const QString folder = documentsFolder.isEmpty()
                               ? QString()
                               : QDir(documentsFolder).filePath(QString::fromLatin1(ConfigFolderName));
    // An account without a documents folder is usual (a kiosk user, a
    // fresh install): it is said once, quietly, and Save makes the folders.
    if (!folder.isEmpty() && !pathExists(documentsFolder))
        qCInfo(lcSettings).noquote()
            << QStringLiteral("there is no documents folder %1 yet; the first Save creates it and %2")
                   .arg(documentsFolder, folder);
    else if (!folder.isEmpty() && !pathExists(folder) && !createFolder(folder))
        qCWarning(lcSettings).noquote() << QStringLiteral("the folder %1 could not be created").arg(folder);
    files.setConfigFolder(folder);
    files.setConfigFile(folder.isEmpty() ? QString::fromLatin1(DefaultConfigFileName)
                                         : QDir(folder).filePath(QString::fromLatin1(DefaultConfigFileName)));

    for (const ColourGroup g : AllColourGroups) {
        // Red, green, blue, each set in one step. Keys data01..data05 hold groups 1..5.
        session.colours.setColour(
            g, readRgbCode(store.read(Section, key(groupNumber(g)),
                                      QString::fromLatin1(ColourDefaults[groupIndex(g)]))));
    }
    // A slider set to the value it had reports no change: repaint each group
    // once so the board and the value labels carry the restored colours.
    session.colours.repaintAll();

    for (int slot = 0; slot < CaptionSlots; ++slot) {
        session.layouts.setCaptionText(slot,
                                       saneCaption(store.read(Section, key(FirstCaptionKey + slot),
                                                              QString::fromUtf8(CaptionDefaults[slot]))));
    }

    const PortLayout code =
        readPortLayoutCode(store.read(Section, key(PortLayoutKey), QStringLiteral("000")));
    session.link.selectPort(code.portIndex);
    session.layouts.selectLayout(code.layoutIndex);
    // The sixteen style presets are a constant table (setup/stylepresets.h):
    // nothing is left to fill at run time.
}

bool storeSettings(KeyValueStore &store, const Session &session)
{
    bool ok = true;
    for (const ColourGroup g : AllColourGroups)
        ok = store.write(Section, key(groupNumber(g)), formatRgbCode(session.colours.colour(g))) && ok;
    const CaptionTexts &captions = session.layouts.captionTexts();
    for (int slot = 0; slot < CaptionSlots; ++slot)
        ok = store.write(Section, key(FirstCaptionKey + slot), captions[slot]) && ok;
    ok = store.write(Section, key(PortLayoutKey),
                     formatPortLayoutCode({session.link.portIndex(), session.layouts.layoutIndex()})) &&
         ok;
    return store.sync() && ok;
}

} // namespace oxel
