/*
 * Follows one connection through its states and turns changes into reports, so that a loss is told
 * once however many retries fail. The flag set by the first failure outlasts the retries and is
 * cleared by success, open() or close().
 */
#include "platform/core/tcplinkpolicy.h"

namespace oxel {

bool TcpLinkPolicy::open()
{
    if (m_state != State::Closed)
        return false;
    m_state = State::Connecting;
    m_goneReported = false;
    return true;
}

void TcpLinkPolicy::close()
{
    m_state = State::Closed;
    m_goneReported = false;
}

TcpLinkPolicy::Report TcpLinkPolicy::connected()
{
    if (m_state != State::Connecting)
        return Report::None;
    m_state = State::Connected;
    if (!m_goneReported)
        return Report::None;
    m_goneReported = false;
    return Report::Back;
}

TcpLinkPolicy::Report TcpLinkPolicy::failed()
{
    // One drop may be signalled twice; the second finds Lost and changes nothing.
    if (m_state == State::Closed || m_state == State::Lost)
        return Report::None;
    m_state = State::Lost;
    if (m_goneReported)
        return Report::None;
    m_goneReported = true;
    return Report::Gone;
}

TcpLinkPolicy::Retry TcpLinkPolicy::reopen()
{
    switch (m_state) {
    case State::Connected: return Retry::Connected;
    case State::Lost: m_state = State::Connecting; return Retry::Connect;
    case State::Closed:
    case State::Connecting: break;
    }
    return Retry::Wait;
}

} // namespace oxel
