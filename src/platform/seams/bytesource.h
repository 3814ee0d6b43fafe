#pragma once

// What the frame decoder needs of a serial port: how many bytes are waiting,
// and reading one of them.

#include <QtGlobal>

namespace oxel {

class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Bytes waiting in the input buffer; 0 when none or when asking fails.
    virtual qint64 bytesWaiting() = 0;
    // Reads exactly one byte: 0..255, or -1 when the read fails.
    virtual int readByte() = 0;
};

} // namespace oxel
