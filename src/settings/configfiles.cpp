#include "settings/configfiles.h"

#include "platform/core/documentsfolder.h"
#include "platform/seams/logging.h"
#include "platform/seams/messagebox.h"
#include "settings/configfileformat.h"
#include "setup/colourmodel.h"
#include "setup/layoutchooser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace oxel {

namespace {

// How old a temporary file must be before it counts as left over: another
// program's save in progress takes far less.
constexpr qint64 LeftoverAgeSeconds = 60;

bool mixedCase(QStringView letters)
{
    bool upper = false;
    bool lower = false;
    for (QChar c : letters) {
        upper = upper || (c >= u'A' && c <= u'Z');
        lower = lower || (c >= u'a' && c <= u'z');
    }
    return upper && lower;
}

// Whether the file holds nothing but the start of a configuration file.
bool holdsPartialConfigFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    return QByteArrayView(configFileTag(1).data(), head.size()) == head;
}

} // namespace

void removeLeftoverTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-LeftoverAgeSeconds);
    const QString prefix = name + QLatin1Char('.');
    const QFileInfoList entries =
        target.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QString entryName = entry.fileName();
        if (entryName.size() != prefix.size() + 6 || !entryName.startsWith(prefix))
            continue;
        // QSaveFile's names end in six random letters of both cases; a name
        // a person gives ("backup", "Kopie1", "Backup") does not fit.
        const QStringView letters = QStringView(entryName).sliced(prefix.size());
        const bool allLetters = std::all_of(letters.begin(), letters.end(), [](QChar c) {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        });
        if (!allLetters || !mixedCase(letters.sliced(1)))
            continue;
        if (entry.lastModified().toUTC() > settled || !holdsPartialConfigFile(entry.filePath()))
            continue;
        QFile::remove(entry.filePath());
    }
}

ConfigFiles::ConfigFiles(ColourModel &colours, LayoutChooser &layouts, FileChooser &chooser,
                         MessageBox &messages)
    : m_colours(colours)
    , m_layouts(layouts)
    , m_chooser(chooser)
    , m_messages(messages)
{
}

void ConfigFiles::pickConfigFile(PickMode mode)
{
    FileChooser::Request request;
    const bool save = mode == PickMode::Save;
    request.form = save ? FileChooser::Form::Save : FileChooser::Form::Open;
    request.title = save ? QStringLiteral("Konfigurationsdatei auswählen oder anlegen")
                         : QStringLiteral("Bestehende Konfigurationsdatei auswählen");
    request.startFolder = m_configFolder;
    request.proposedName = m_configFile;
    // Load opens where the files are; before the first Save has made that
    // folder, in the home folder, never wherever the program was started.
    if (!save && !pathExists(m_configFolder)) {
        request.startFolder = QDir::homePath();
        if (!pathExists(m_configFile))
            request.proposedName = QFileInfo(m_configFile).fileName();
    }
    request.filterDescription = QStringLiteral("Kongifurationdateien (*.cfg)");
    request.filterPattern = QStringLiteral("*.cfg");
    request.confirmOverwrite = true;
    request.existingOnly = !save;

    m_configFile = m_chooser.chooseFile(request).value_or(QString());
}

bool ConfigFiles::saveConfigFile()
{
    // A fresh account may have no documents folder yet: create the whole
    // chain, so the dialog starts in the folder and the proposed file saves.
    if (!m_configFolder.isEmpty() && !pathExists(m_configFolder) && !createFolderChain(m_configFolder))
        qCWarning(lcSettings).noquote()
            << QStringLiteral("the folder %1 could not be created").arg(m_configFolder);

    pickConfigFile(PickMode::Save);
    if (m_configFile.isEmpty())
        return false;

    ConfigFileContent content;
    for (const ColourGroup g : AllColourGroups)
        content.colours[groupIndex(g)] = m_colours.colour(g);
    content.layoutIndex = m_layouts.layoutIndex();
    content.captions = m_layouts.captionTexts();
    const QByteArray bytes = writeConfigFile(content);

    const QString shown = QDir::toNativeSeparators(m_configFile);
    const auto cannotSave = [&](const QString &reason) {
        warn(QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden:\n%2").arg(shown, reason));
        return false;
    };
    // A pipe or a device of that name is not replaced by a file.
    const QFileInfo target(m_configFile);
    if (target.exists() && !target.isFile())
        return cannotSave(QStringLiteral("Das ist keine gewöhnliche Datei."));

    // Written beside the old file and renamed over it only when complete;
    // where the folder takes no new file but the file may be written, the
    // file is written in place.
    QSaveFile file(m_configFile);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return cannotSave(file.errorString());
    // The write only fills a buffer: a full disk shows at the flush, and
    // commit() would still rename the short file over the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return cannotSave(reason);
    }
    if (!file.commit())
        return cannotSave(file.errorString());
    removeLeftoverTemporaries(m_configFile);
    return true;
}

bool ConfigFiles::loadConfigFile()
{
    pickConfigFile(PickMode::Load);
    if (m_configFile.isEmpty())
        return false;
    return applyChosenFile();
}

bool ConfigFiles::loadConfigFileFrom(const QString &path)
{
    m_configFile = path;
    return applyChosenFile();
}

bool ConfigFiles::applyChosenFile()
{
    const QString shown = QDir::toNativeSeparators(m_configFile);
    const auto cannotRead = [&](const QString &reason) {
        warn(QStringLiteral("Die Datei „%1“ konnte nicht gelesen werden:\n%2").arg(shown, reason));
        return false;
    };
    // Only a plain file: opening a pipe or a device could block the window
    // for good.
    if (QFileInfo::exists(m_configFile) && !QFileInfo(m_configFile).isFile())
        return cannotRead(QStringLiteral("Das ist keine gewöhnliche Datei."));
    QFile file(m_configFile);
    if (!file.open(QIODevice::ReadOnly))
        return cannotRead(file.errorString());
    // Reading one byte past the limit tells a file that is too large, even
    // where its size cannot be known beforehand.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize) {
        warn(QStringLiteral("Die Datei „%1“ ist keine Konfigurationsdatei:\n"
                            "sie ist größer als %2 KiB.")
                 .arg(shown)
                 .arg(MaxFileSize / 1024));
        return false;
    }
    if (file.error() != QFileDevice::NoError)
        return cannotRead(file.errorString());
    file.close();
    // Without a single tag it is some other file: applying it would only
    // turn every colour black.
    if (!holdsConfigFileTag(bytes)) {
        warn(QStringLiteral("Die Datei „%1“ ist keine Konfigurationsdatei:\n"
                            "sie enthält keine der Kennungen [Data01] bis [Data16].")
                 .arg(shown));
        return false;
    }

    const ConfigFileContent content = readConfigFile(bytes, m_layouts.captionTexts());
    for (int slot = 0; slot < CaptionSlots; ++slot)
        m_layouts.setCaptionText(slot, saneCaption(content.captions[slot]));
    for (const ColourGroup g : AllColourGroups)
        m_colours.setColour(g, content.colours[groupIndex(g)]);
    // Runs also when the layout is the chosen one, so the boxes show the
    // loaded captions.
    m_layouts.selectLayout(content.layoutIndex);
    return true;
}

void ConfigFiles::warn(const QString &text)
{
    qCWarning(lcSettings).noquote() << text;
    m_messages.showMessage(text, MessageBox::Icon::Warning);
}

} // namespace oxel
