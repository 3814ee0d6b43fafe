/*
 * Holds port and layout numbers to their ranges on reading and on writing alike, so a formatted
 * code always has three digits.
 */
#include "settings/storedvalues.h"

#include "setup/colourcodes.h"

namespace oxel {

int validPortIndex(qint64 value)
{
    return (value >= 0 && value <= HighestPortIndex) ? int(value) : 0;
}

int validLayoutIndex(qint64 value)
{
    return (value >= 0 && value <= HighestLayoutIndex) ? int(value) : 0;
}

PortLayout readPortLayoutCode(QStringView code)
{
    // Each field falls back alone: "994" gives port 0 but keeps layout 4.
    return PortLayout{validPortIndex(fieldNumber(code, 1, 2)), validLayoutIndex(fieldNumber(code, 3, 1))};
}

QString formatPortLayoutCode(PortLayout value)
{
    return QStringLiteral("%1%2")
        .arg(validPortIndex(value.portIndex), 2, 10, QLatin1Char('0'))
        .arg(validLayoutIndex(value.layoutIndex));
}

} // namespace oxel
