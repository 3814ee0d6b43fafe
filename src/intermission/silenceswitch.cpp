#include "intermission/silenceswitch.h"

namespace oxel {

void SilenceSwitch::setAfter(std::chrono::milliseconds after, Clock::time_point now)
{
    m_after = after.count() > 0 ? after : std::chrono::milliseconds(0);
    // The silence is counted from the moment it was asked for, not from a
    // frame long ago: turning it on never switches at once.
    m_lastChange = now;
}

std::optional<Shown> SilenceSwitch::boardChanged(Clock::time_point now, Shown current)
{
    m_lastChange = now;
    if (!m_switched)
        return std::nullopt;
    m_switched = false;
    return current == Shown::Pause ? std::optional<Shown>(Shown::Board) : std::nullopt;
}

std::optional<Shown> SilenceSwitch::check(Clock::time_point now, Shown current)
{
    if (m_after.count() == 0 || current != Shown::Board || m_switched || now - m_lastChange < m_after)
        return std::nullopt;
    m_switched = true;
    return Shown::Pause;
}

void SilenceSwitch::chosen(Shown shown, Clock::time_point now)
{
    m_switched = false;
    // Back on the board, the silence starts anew.
    if (shown == Shown::Board)
        m_lastChange = now;
}

std::optional<SilenceSwitch::Clock::time_point> SilenceSwitch::nextCheck(Shown current) const
{
    if (m_after.count() == 0 || current != Shown::Board || m_switched)
        return std::nullopt;
    return m_lastChange + m_after;
}

} // namespace oxel
