#pragma once

// When a network port tells the link that its device has gone or is back.
// A connection that fails or drops reads as a vanished device, once; the
// attempts that follow fail quietly until one succeeds, which is news. Pure
// state, so every path is tested without a socket.

namespace oxel {

class TcpLinkPolicy
{
public:
    enum class State { Closed, Connecting, Connected, Lost };
    enum class Report { None, Gone, Back };
    enum class Retry { Connected, Connect, Wait };

    State state() const { return m_state; }
    // The link has heard that the device is gone and not yet that it is back.
    bool goneReported() const { return m_goneReported; }

    // The link opens the port: true when a connection is to be made now,
    // false when the port is open already.
    bool open();
    void close();

    // The connection is up.
    Report connected();
    // A connection attempt failed, timed out, or the connection dropped.
    Report failed();

    // The link asks again for its lost device, once a second: whether it is
    // there, a new attempt is to be made now, or one is under way.
    Retry reopen();

private:
    State m_state = State::Closed;
    // The link has been told the device is gone, so coming back is news.
    bool m_goneReported = false;
};

} // namespace oxel
