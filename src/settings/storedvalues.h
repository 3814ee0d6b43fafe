#pragma once

// Reading the small numbers of stored texts back into their ranges. Whatever
// a settings store or a file holds, the result is a valid port or layout.

#include <QString>
#include <QStringView>

namespace oxel {

inline constexpr int HighestPortIndex = 16;
inline constexpr int HighestLayoutIndex = 5;

// A port index above 16 or below 0 means "off" (0).
int validPortIndex(qint64 value);
// A layout index outside 0..5 means layout 0.
int validLayoutIndex(qint64 value);

// PortLayoutCode: the port index in positions 1-2 ("00" is "off"), the
// layout index in position 3; "124" is port 12 with layout 4.
struct PortLayout
{
    int portIndex = 0;
    int layoutIndex = 0;

    friend constexpr bool operator==(const PortLayout &, const PortLayout &) = default;
};

PortLayout readPortLayoutCode(QStringView code);
QString formatPortLayoutCode(PortLayout value);

} // namespace oxel
