#pragma once

// "Save" and "Load" of configuration files: the file dialog that picks the
// file (configFolder, configFile), writing the colours, layout and captions,
// and reading them back into the colour editor and the layout chooser. The
// serial port and the settings store are never touched here.

#include "platform/seams/filechooser.h"

#include <QString>

namespace oxel {

class ColourModel;
class LayoutChooser;
class MessageBox;

// Removes what saves of `path` that were cut short left beside it (the
// program ended between writing and renaming where the file system keeps
// temporary files by name): old files named like QSaveFile's temporaries of
// that file that hold at most the start of a configuration file.
void removeLeftoverTemporaries(const QString &path);

class ConfigFiles
{
public:
    enum class PickMode { Save, Load }; // "S" and "L"

    // Far beyond any configuration file; larger files are refused unread.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    ConfigFiles(ColourModel &colours, LayoutChooser &layouts, FileChooser &chooser, MessageBox &messages);

    // The folder where the dialogs start, and the file chosen last (or empty).
    const QString &configFolder() const { return m_configFolder; }
    const QString &configFile() const { return m_configFile; }
    void setConfigFolder(const QString &folder) { m_configFolder = folder; }
    void setConfigFile(const QString &file) { m_configFile = file; }

    // Leaves the confirmed path in configFile, or the empty text on a cancel.
    void pickConfigFile(PickMode mode);

    // The "Save" button: replaces the chosen file as a whole or not at all
    // (in place where only the file, not its folder, may be written). Creates
    // configFolder with the folders above it when missing. True when a file
    // was written; every failure is reported with the file's name and reason.
    bool saveConfigFile();
    // The "Load" button: reads the whole chosen file first and applies it only
    // when it could be read and holds at least one tag. True when a file was
    // applied.
    bool loadConfigFile();
    // Loads `path` as "Load" does once the dialog has chosen it (the command
    // line's --load); it becomes configFile.
    bool loadConfigFileFrom(const QString &path);

private:
    bool applyChosenFile();
    void warn(const QString &text);

    ColourModel &m_colours;
    LayoutChooser &m_layouts;
    FileChooser &m_chooser;
    MessageBox &m_messages;
    QString m_configFolder;
    QString m_configFile;
};

} // namespace oxel
