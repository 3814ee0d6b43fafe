#pragma once

// The serial port object `com` as the link and the decoder see it: the
// operations that opening a port takes, each reporting failure instead of
// throwing, the byte source that the decoder drains, and the port's events.

#include "platform/bytesource.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace oxel {

class SerialPortSeam : public ByteSource
{
public:
    enum class Event {
        Received,    // bytes are waiting
        LineChanged, // a modem line changed state
        Error,       // any other failure; the port may still be usable
        DeviceGone,  // the device vanished while open; the port has been closed
    };
    using EventListener = std::function<void(Event)>;

    // Every operation returns false when it fails. Asking whether the port is
    // open writes the answer into `open` and may itself fail.
    virtual bool queryOpen(bool &open) = 0;
    virtual bool close() = 0;
    virtual bool setCommPort(int portNumber) = 0;
    virtual bool setInputLen(int length) = 0;
    // Writing 0 to the waiting count: throws away every byte received so far.
    virtual bool clearInBuffer() = 0;
    virtual bool setRThreshold(int threshold) = 0;
    virtual bool setSThreshold(int threshold) = 0;
    // "baud,parity,data bits,stop bits", as in "19200,N,8,1".
    virtual bool setSettings(const QString &settings) = 0;
    virtual bool open() = 0;

    // Opens again the device that was open when `Event::DeviceGone` came,
    // found where it is now; false while it is still away.
    virtual bool reopen() = 0;

    // Says which device stands behind each port number 1..16 now, for the
    // port list's tool tips: sixteen texts, number 1 first. One look at the
    // system for all of them, as the list opens.
    virtual QStringList describePorts() = 0;

    // Events are delivered on the thread that owns the port (the GUI thread).
    virtual void setEventListener(EventListener listener) = 0;
};

} // namespace oxel
