#pragma once

// What a settings file's path holds, looked at before QSettings opens it.
// QSettings reads the whole file when it is constructed (a FIFO blocks that
// read for good, a file of hundreds of megabytes takes seconds) and replaces
// the file's target when it writes (a device node behind a link became a
// text file). Only a regular file, reached directly or through links, of a
// size a setup can have, is handed to QSettings; a missing one is created.

#include <QByteArray>
#include <QString>

namespace oxel {

// Far above any setup this program writes (fourteen captions of at most
// 8192 characters, each character at most seven bytes in the file, about
// 0.8 MB; a usual store is a few KB), far below a size that takes long to parse.
inline constexpr qint64 MaxSettingsFileSize = 4 * 1024 * 1024;

struct SettingsFileCheck
{
    enum class Verdict {
        Usable,          // a regular file (or none yet): read and write it
        NotARegularFile, // a FIFO, a directory, a device, a socket, a link to one or to nothing
        TooLarge,        // over MaxSettingsFileSize
        Unreadable,      // holds a value QSettings would decode as binary data
    };
    Verdict verdict = Verdict::Usable;
    // What the path holds, for the log ("a FIFO", "a link to a directory").
    QString what;

    bool usable() const { return verdict == Verdict::Usable; }
};

// Looks at `fileName` without opening anything but a regular file, and at
// a regular file's text.
SettingsFileCheck checkSettingsFile(const QString &fileName);

// True when some value of the INI text could come out of QSettings'
// decoding as "@Variant(...)" or "@DateTime(...)": binary data, whose
// length fields Qt follows (gigabytes for a corrupt file; Qt 6.11 throws
// from every look then). Errs on the side of true: it looks at the start of
// every text after "=", "," or a line break, with escapes decoded.
bool holdsSerialisedValue(const QByteArray &text);

} // namespace oxel
