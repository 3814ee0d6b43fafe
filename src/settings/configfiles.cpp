#include "settings/configfiles.h"

#include "platform/messagebox.h"
#include "settings/configfileformat.h"
#include "setup/colourmodel.h"
#include "setup/layoutchooser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace oxel {

ConfigFiles::ConfigFiles(ColourModel &colours, LayoutChooser &layouts, FileChooser &chooser,
                         MessageBox &messages)
    : m_colours(colours)
    , m_layouts(layouts)
    , m_chooser(chooser)
    , m_messages(messages)
{
}

void ConfigFiles::PickConfigFile(PickMode mode)
{
    FileChooser::Request request;
    const bool save = mode == PickMode::Save;
    request.form = save ? FileChooser::Form::Save : FileChooser::Form::Open;
    request.title = save ? QStringLiteral("Konfigurationsdatei auswählen oder anlegen")
                         : QStringLiteral("Bestehende Konfigurationsdatei auswählen");
    request.startFolder = m_configFolder;
    request.proposedName = m_configFile;
    request.filterDescription = QStringLiteral("Kongifurationdateien (*.cfg)");
    request.filterPattern = QStringLiteral("*.cfg");
    request.confirmOverwrite = true;
    request.existingOnly = !save;

    m_configFile = m_chooser.chooseFile(request).value_or(QString());
}

bool ConfigFiles::SaveConfigFile()
{
    PickConfigFile(PickMode::Save);
    if (m_configFile.isEmpty())
        return false;

    ConfigFileContent content;
    for (int g = 1; g <= ColourGroups; ++g)
        content.colours[g - 1] = m_colours.colour(g);
    content.layoutIndex = m_layouts.LayoutIndex();
    content.captions = m_layouts.captionTexts();
    const QByteArray bytes = WriteConfigFile(content);

    // Written beside the old file and renamed over it only when complete.
    QSaveFile file(m_configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        warn(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden:\n%2")
                 .arg(QDir::toNativeSeparators(m_configFile), reason));
        return false;
    }
    return true;
}

bool ConfigFiles::LoadConfigFile()
{
    PickConfigFile(PickMode::Load);
    if (m_configFile.isEmpty())
        return false;
    return applyChosenFile();
}

bool ConfigFiles::LoadConfigFileFrom(const QString &path)
{
    m_configFile = path;
    return applyChosenFile();
}

bool ConfigFiles::applyChosenFile()
{
    const QString shown = QDir::toNativeSeparators(m_configFile);
    const auto cannotRead = [&](const QString &reason) {
        warn(QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden:\n%2").arg(shown, reason));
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
        warn(QStringLiteral("Die Datei \"%1\" ist keine Konfigurationsdatei:\n"
                            "sie ist größer als %2 KiB.")
                 .arg(shown)
                 .arg(MaxFileSize / 1024));
        return false;
    }
    if (file.error() != QFileDevice::NoError)
        return cannotRead(file.errorString());
    file.close();

    const ConfigFileContent content = ReadConfigFile(bytes, m_layouts.captionTexts());
    for (int slot = 0; slot < CaptionSlots; ++slot)
        m_layouts.setCaptionText(slot, content.captions[slot]);
    for (int g = 1; g <= ColourGroups; ++g)
        m_colours.setColour(g, content.colours[g - 1]);
    // Runs also when the layout is the chosen one, so the boxes show the
    // loaded captions.
    m_layouts.selectLayout(content.layoutIndex);
    return true;
}

void ConfigFiles::warn(const QString &text)
{
    m_messages.showMessage(text, MessageBox::Icon::Warning);
}

} // namespace oxel
