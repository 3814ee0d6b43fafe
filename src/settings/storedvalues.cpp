#include "settings/storedvalues.h"

#include "setup/colourcodes.h"

namespace oxel {

int ValidPortIndex(qint64 value)
{
    return (value >= 0 && value <= HighestPortIndex) ? int(value) : 0;
}

int ValidLayoutIndex(qint64 value)
{
    return (value >= 0 && value <= HighestLayoutIndex) ? int(value) : 0;
}

PortLayout ReadPortLayoutCode(QStringView code)
{
    return PortLayout{ValidPortIndex(FieldNumber(code, 1, 2)), ValidLayoutIndex(FieldNumber(code, 3, 1))};
}

QString FormatPortLayoutCode(PortLayout value)
{
    return QStringLiteral("%1%2")
        .arg(ValidPortIndex(value.portIndex), 2, 10, QLatin1Char('0'))
        .arg(ValidLayoutIndex(value.layoutIndex));
}

} // namespace oxel
