#pragma once

// Byte strings written as numbers, the way the device's frames are described:
// bytes({2, '1', 159, '2', 3}).

#include <QByteArray>

#include <initializer_list>

namespace oxel::testing {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    out.reserve(qsizetype(values.size()));
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}

} // namespace oxel::testing
