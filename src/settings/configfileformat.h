#pragma once

// The configuration file: sixteen lines, each an eight-character tag
// "[Data01]" .. "[Data16]" followed at once by its value, ending in CR LF, one
// Windows-1252 byte a character. Line 1 holds the ColourSet, line 2 the layout
// index, lines 3 to 16 the caption slots 0 to 13.

#include "compose/captiontexts.h"
#include "setup/colourcodes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>

namespace oxel {

inline constexpr int ConfigFileLines = 16;

// The tag of line 1..16: "[Data01]" .. "[Data16]".
QLatin1StringView configFileTag(int line);

struct ConfigFileContent
{
    ColourSetValues colours{};
    int layoutIndex = 0;
    CaptionTexts captions;
};

// The file's bytes. A line break inside a caption, which would split its
// line, is written as '?', like any character Windows-1252 cannot hold.
QByteArray writeConfigFile(const ConfigFileContent &content);

// Reads the lines in blocks of sixteen; the k-th line of a block counts only
// when it starts with the k-th tag, and later blocks replace earlier values.
// Lines may end in CR LF, LF or CR; a file may end inside a block. Without a
// fitting line 1 every channel is 0, without line 2 the layout is 0; caption
// slots without a fitting line keep their text from `captions`.
ConfigFileContent readConfigFile(QByteArrayView bytes, const CaptionTexts &captions);

// True when at least one line starts with one of the sixteen tags, at any
// position: what tells a configuration file from any other file.
bool holdsConfigFileTag(QByteArrayView bytes);

} // namespace oxel
