/*
 * Turns colours into fixed-width digit text and back. Reading cuts a field out by position, takes
 * its leading number and clamps that to a channel, so damaged text still yields a colour; writing
 * joins the channels in red, green, blue order. Both directions depend on each channel being three
 * characters wide.
 */
#include "setup/colourcodes.h"

#include <algorithm>
#include <limits>

namespace oxel {

qint64 leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Low enough that one more digit cannot overflow. From there on digits are still consumed but
    // no longer counted, so an overlong number stays huge and clamps to 255.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value < limit)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

qint64 fieldNumber(QStringView text, int position, int length)
{
    const qsizetype start = position - 1;
    if (start < 0 || start >= text.size())
        return 0;
    return leadingNumber(text.mid(start, std::min<qsizetype>(length, text.size() - start)));
}

int clampChannel(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, 255));
}

Rgb readRgbCode(QStringView code)
{
    // "255-10300" is cut into 255, -10 and 300, which gives 255, 0, 255.
    return Rgb{clampChannel(fieldNumber(code, 1, 3)), clampChannel(fieldNumber(code, 4, 3)),
               clampChannel(fieldNumber(code, 7, 3))};
}

namespace {

QString threeDigits(int v)
{
    // Pads but does not cut: a value above 999 would shift the fields after it.
    return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
}

} // namespace

QString formatRgbCode(Rgb colour)
{
    return threeDigits(colour.red) + threeDigits(colour.green) + threeDigits(colour.blue);
}

ColourSetValues readColourSet(QStringView set)
{
    ColourSetValues groups{};
    for (const ColourGroup g : AllColourGroups) {
        groups[groupIndex(g)] = Rgb{clampChannel(fieldNumber(set, colourSetPosition(g, 0), 3)),
                                    clampChannel(fieldNumber(set, colourSetPosition(g, 1), 3)),
                                    clampChannel(fieldNumber(set, colourSetPosition(g, 2), 3))};
    }
    return groups;
}

QString formatColourSet(const ColourSetValues &groups)
{
    QString set;
    set.reserve(9 * ColourGroups);
    for (const Rgb &c : groups)
        set += formatRgbCode(c);
    return set;
}

} // namespace oxel
