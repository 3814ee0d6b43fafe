#include "platform/seams/windows1252.h"

#include <array>

namespace oxel {

namespace {

// Bytes 0x80..0x9F; the five open ones map to their C1 code points.
// clang-format off
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

// The byte for a UTF-16 unit, or -1 when the set has none.
int encode(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < int(High.size()); ++i) {
        if (High[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

char16_t fromWindows1252(uchar byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? High[byte - 0x80] : char16_t(byte);
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes)
        *out++ = QChar(fromWindows1252(uchar(c)));
    return text;
}

QByteArray toWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one replacement
        const int byte = encode(c.unicode());
        bytes.append(byte < 0 ? Unencodable : char(byte));
    }
    return bytes;
}

} // namespace oxel
