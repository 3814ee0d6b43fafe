#pragma once

// The one-byte character set of the device's bytes and of configuration
// files (Windows-1252), exact in both directions. Bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D, which the set leaves open, stand for U+0081 .. U+009D, as on
// Windows, so that every byte reads back and writes out unchanged.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace oxel {

// Written in place of a character that the set cannot hold (one for each
// character, also for one outside the basic plane).
inline constexpr char Unencodable = '?';

// The character of one byte.
char16_t fromWindows1252(uchar byte);
QString fromWindows1252(QByteArrayView bytes);
QByteArray toWindows1252(QStringView text);

} // namespace oxel
