#pragma once

// A hand-over of state from one thread to another that never grows: the
// producer puts, the consumer takes, and a value not yet taken is replaced
// by the next one (latest state wins). The consumer learns that it missed
// values, so it can send a whole state where it would have sent a change.
//
// put() says whether the slot was empty: only then does the consumer need
// waking, so at most one wake-up is ever in flight, however fast values come.
// Safe from any two threads; neither waits for the other longer than a move.

#include <mutex>
#include <optional>
#include <utility>

namespace oxel {

template <typename T> class LatestSlot
{
public:
    struct Taken
    {
        T value;
        // Values that were put and replaced before this take saw them.
        int superseded = 0;
    };

    // True when the slot was empty before this put (wake the consumer).
    bool put(T value)
    {
        const std::lock_guard lock(m_mutex);
        const bool wasEmpty = !m_value.has_value();
        if (!wasEmpty)
            ++m_superseded;
        m_value = std::move(value);
        return wasEmpty;
    }

    // The newest value since the last take, if any, and how many went unseen.
    std::optional<Taken> take()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_value)
            return std::nullopt;
        Taken taken{std::move(*m_value), m_superseded};
        m_value.reset();
        m_superseded = 0;
        return taken;
    }

    bool isEmpty() const
    {
        const std::lock_guard lock(m_mutex);
        return !m_value.has_value();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    int m_superseded = 0;
};

} // namespace oxel
