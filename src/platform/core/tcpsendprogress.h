#pragma once

// What the system knows of a connected socket's sending: the bytes its peer
// has acknowledged since the connection opened, and the bytes written to the
// system that it has not acknowledged yet (sent or not). A peer that reads
// nothing stops acknowledging once its receive window is full, whatever the
// program itself still holds for it.

#include <QtGlobal>

#include <optional>

namespace oxel {

struct TcpSendProgress
{
    quint64 acked = 0;
    quint64 unacked = 0;
};

// Nothing where the system does not tell (outside Linux, or a socket that is
// gone).
std::optional<TcpSendProgress> tcpSendProgress(qintptr descriptor);

} // namespace oxel
