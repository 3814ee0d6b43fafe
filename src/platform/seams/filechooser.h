#pragma once

// A modal file dialog in its save or open form, as a seam so that tests can
// answer it without a window.

#include <QString>

#include <optional>

namespace oxel {

class FileChooser
{
public:
    enum class Form { Save, Open };

    struct Request
    {
        Form form = Form::Open;
        QString title;
        QString startFolder;
        QString proposedName;      // shown in the file name box; may be a full path or empty
        QString filterDescription; // e.g. "Kongifurationdateien (*.cfg)"
        QString filterPattern;     // e.g. "*.cfg"
        bool confirmOverwrite = true;
        bool existingOnly = false;
        // No default extension: a name typed without one is used as typed.
    };

    virtual ~FileChooser() = default;

    // The path the operator confirmed, or nothing when they cancelled.
    virtual std::optional<QString> chooseFile(const Request &request) = 0;
};

} // namespace oxel
