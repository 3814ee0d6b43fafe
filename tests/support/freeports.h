#pragma once

// Loopback ports that are free now and differ from each other. Each is held
// until all are chosen: a port that is chosen and let go at once may be the
// very one the kernel hands out next.

#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace oxel::testing {

inline QList<quint16> freePorts(int count)
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<QTcpServer>());
        if (!held.back()->listen(QHostAddress::LocalHost, 0))
            return {};
        ports.append(held.back()->serverPort());
    }
    return ports;
}

} // namespace oxel::testing
