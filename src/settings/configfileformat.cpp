/*
 * Writes and reads the tagged lines of the configuration file. Both directions rest on the table
 * of tags, where a line's place decides what its value means. Reading first gathers the raw
 * values, so that later blocks can replace earlier ones, and converts the colours and the layout
 * index at the end; captions are converted as they are met.
 */
#include "settings/configfileformat.h"

#include "platform/seams/windows1252.h"
#include "settings/storedvalues.h"

#include <array>

namespace oxel {

namespace {

// The order is the line order: line n has its tag at index n - 1. Each tag must be exactly
// TagLength characters long.
constexpr std::array<const char *, ConfigFileLines> Tags = {
    "[Data01]", "[Data02]", "[Data03]", "[Data04]", "[Data05]", "[Data06]", "[Data07]", "[Data08]",
    "[Data09]", "[Data10]", "[Data11]", "[Data12]", "[Data13]", "[Data14]", "[Data15]", "[Data16]",
};
constexpr qsizetype TagLength = 8;
constexpr int FirstCaptionLine = 3;

void appendLine(QByteArray &out, int line, QStringView value)
{
    QByteArray bytes = toWindows1252(value);
    bytes.replace('\r', Unencodable).replace('\n', Unencodable);
    out += Tags[line - 1];
    out += bytes;
    out += "\r\n";
}

} // namespace

// `line` must be within 1 to 16; it indexes the table unchecked.
QLatin1StringView configFileTag(int line)
{
    return QLatin1StringView(Tags[line - 1], TagLength);
}

QByteArray writeConfigFile(const ConfigFileContent &content)
{
    QByteArray out;
    appendLine(out, 1, formatColourSet(content.colours));
    appendLine(out, 2, QString::number(content.layoutIndex));
    for (int slot = 0; slot < CaptionSlots; ++slot)
        appendLine(out, FirstCaptionLine + slot, content.captions[slot]);
    return out;
}

ConfigFileContent readConfigFile(QByteArrayView bytes, const CaptionTexts &captions)
{
    // These views point into `bytes` and stay empty when no line fits.
    QByteArrayView colourValue;
    QByteArrayView layoutValue;
    ConfigFileContent content;
    content.captions = captions;

    qsizetype start = 0;
    int position = 0; // 0-based line number within the block
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        // Only the tag due at this position counts: "[Data03]" on the second line is passed over,
        // yet that line still uses up its position, as an empty line does. For captions, position
        // 2 gives slot 0 and position 15 gives slot 13.
        if (line.startsWith(QByteArrayView(Tags[position], TagLength))) {
            const QByteArrayView value = line.sliced(TagLength);
            if (position == 0)
                colourValue = value;
            else if (position == 1)
                layoutValue = value;
            else
                content.captions[position - (FirstCaptionLine - 1)] = fromWindows1252(value);
        }
        // CR LF is one line end; CR or LF alone is one too.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
        // The seventeenth line is position 0 again and starts a new block.
        position = (position + 1) % ConfigFileLines;
    }

    content.colours = readColourSet(fromWindows1252(colourValue));
    content.layoutIndex = validLayoutIndex(leadingNumber(fromWindows1252(layoutValue)));
    return content;
}

bool holdsConfigFileTag(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        for (const char *tag : Tags) {
            if (line.startsWith(QByteArrayView(tag, TagLength)))
                return true;
        }
        // CR LF is not joined here; it only adds an empty line, which matches no tag, and
        // positions play no part in this search.
        start = end + 1;
    }
    return false;
}

} // namespace oxel
