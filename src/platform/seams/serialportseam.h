#pragma once

// The serial port as the link and the decoder see it: the
// operations that opening a port takes, each reporting failure instead of
// throwing, the byte source that the decoder drains, and the port's events.

#include "platform/seams/bytesource.h"
#include "platform/seams/linesettings.h"

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace oxel {

class SerialPortSeam : public ByteSource
{
public:
    enum class Event {
        Received,    // bytes are waiting
        LineChanged, // a modem line changed state
        Error,       // any other failure; the port may still be usable
        DeviceGone,  // the device vanished while open; the port has been closed
        DeviceBack,  // the vanished device can be reached again: reopen() succeeds now
    };
    using EventListener = std::function<void(Event)>;
    using ListenerId = quint64;

    // The most a port holds in the process before the decoder has taken it:
    // a flood waits in the system (a device server with it), and the GUI
    // thread takes it in steps of this size, each its own turn of the event
    // loop. Several seconds of the line at 19200 baud.
    static constexpr qint64 ReadBufferBytes = 16 * 1024;

    // Shaped as QSerialPort's own interface; every operation that can fail
    // returns false then.
    virtual bool isOpen() const = 0;
    virtual bool close() = 0;
    // A port's name is its number in the port list, 1..16; which device or
    // address stands behind it is looked up here, afresh at every choice. A
    // number with nothing behind it is taken and fails to open.
    virtual void setPortName(int portNumber) = 0;
    // Throws away every byte received so far.
    virtual bool clear() = 0;
    virtual bool setSettings(const LineSettings &settings) = 0;
    // Opens for reading only; every byte received is reported as it comes.
    virtual bool open() = 0;

    // Opens again the device that was open when `Event::DeviceGone` came,
    // found where it is now; false while it is still away.
    virtual bool reopen() = 0;

    // Says which device stands behind each port number 1..16 now, for the
    // port list's tool tips: sixteen texts, number 1 first. One look at the
    // system for all of them, as the list opens.
    virtual QStringList describePorts() = 0;

    // Why the last operation that failed failed, or the last error the port
    // reported, in the port's own words; for the log, never for the operator.
    virtual QString errorText() const = 0;

    // Events are delivered on the thread that owns the port (the GUI thread),
    // to every listener in the order they were added: the link, and whoever
    // else wants to know (a recorder). A listener may add or remove listeners,
    // itself included, while it is being told.
    ListenerId addEventListener(EventListener listener)
    {
        Q_ASSERT(listener);
        m_listeners.emplace_back(++m_lastListenerId, std::move(listener));
        return m_lastListenerId;
    }
    void removeEventListener(ListenerId id)
    {
        for (auto &entry : m_listeners) {
            if (entry.first == id)
                entry = {0, nullptr}; // erased after the event that is being told, if any
        }
        if (m_notifying == 0)
            eraseRemoved();
    }

protected:
    void notify(Event event)
    {
        ++m_notifying;
        // Listeners added while telling hear from the next event on.
        const size_t count = m_listeners.size();
        for (size_t i = 0; i < count; ++i) {
            if (m_listeners[i].second)
                m_listeners[i].second(event);
        }
        if (--m_notifying == 0)
            eraseRemoved();
    }
    // For an implementation's destructor: nothing is told from here on.
    void removeAllEventListeners() { m_listeners.clear(); }

private:
    void eraseRemoved()
    {
        std::erase_if(m_listeners, [](const auto &entry) { return entry.first == 0; });
    }

    std::vector<std::pair<ListenerId, EventListener>> m_listeners;
    ListenerId m_lastListenerId = 0;
    int m_notifying = 0;
};

} // namespace oxel
