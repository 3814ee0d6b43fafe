/*
 * Splits a job between the caller and waiting threads. run() publishes the job under the mutex by
 * raising m_generation, works part 0 itself and waits until m_running is back to 0. Workers loop
 * in work() and run their fixed part with the mutex released. The job is only borrowed by pointer,
 * which holds because run() waits for the parts.
 */
#include "web/fanout.h"

#include <algorithm>

namespace oxel {

FanOut::FanOut(std::size_t maxParts)
    : m_maxParts(std::max<std::size_t>(maxParts, 1))
{
}

FanOut::~FanOut()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_start.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void FanOut::run(std::size_t parts, const Job &job)
{
    parts = std::clamp<std::size_t>(parts, 1, m_maxParts);
    if (parts == 1) {
        job(0, 1);
        return;
    }
    // For 4 parts with one thread so far, this adds the workers for parts 2 and 3.
    while (m_threads.size() < parts - 1) {
        const std::size_t part = m_threads.size() + 1;
        m_threads.emplace_back([this, part] { work(part); });
    }
    {
        const std::lock_guard lock(m_mutex);
        m_job = &job;
        m_parts = parts;
        m_running = parts - 1;
        ++m_generation;
    }
    m_start.notify_all();
    job(0, parts);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    m_job = nullptr;
}

void FanOut::work(std::size_t part)
{
    // A thread started after earlier runs may wake for an old generation, but skips it: after a
    // run of 2 parts, the new worker for part 2 finds 2 >= 2.
    unsigned long seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop)
            return;
        seen = m_generation;
        if (part >= m_parts)
            continue;
        const auto *job = m_job;
        const std::size_t parts = m_parts;
        lock.unlock();
        (*job)(part, parts);
        lock.lock();
        if (--m_running == 0)
            m_done.notify_one();
    }
}

} // namespace oxel
