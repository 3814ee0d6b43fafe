#pragma once

// Sees every byte that the port hands to the decoder, with the time the port
// reported it: how the line is recorded without the decoder knowing.

#include <QtGlobal>

#include <chrono>

namespace oxel {

class ByteTap
{
public:
    virtual ~ByteTap() = default;
    virtual void tapped(std::chrono::steady_clock::time_point arrival, quint8 byte) = 0;
};

} // namespace oxel
