#pragma once

// Runs one job in several parts at once: part 0 on the calling thread, the
// others on threads kept for the purpose, and returns when every part is
// done. The server writes a change to its viewers this way, so the last of
// a hundred viewers does not wait for the ninety-nine before it.
//
// One caller at a time; a job must not call run() itself. The threads are
// started at the first run() that needs them and joined by the destructor.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace oxel {

class FanOut
{
public:
    // At most `maxParts` parts run at once (the caller's included).
    explicit FanOut(std::size_t maxParts);
    ~FanOut();
    FanOut(const FanOut &) = delete;
    FanOut &operator=(const FanOut &) = delete;

    std::size_t maxParts() const { return m_maxParts; }

    // Calls job(0, n) .. job(n - 1, n), each once, where n is `parts`
    // clamped to 1..maxParts(); returns after the last has returned.
    using Job = std::function<void(std::size_t part, std::size_t parts)>;
    void run(std::size_t parts, const Job &job);

private:
    void work(std::size_t part);

    const std::size_t m_maxParts;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    // Raised by every run(); a worker runs its part once per generation.
    unsigned long m_generation = 0;
    std::size_t m_parts = 0;
    std::size_t m_running = 0;
    const Job *m_job = nullptr;
    bool m_stop = false;
    std::vector<std::thread> m_threads; // worker i runs part i + 1
};

} // namespace oxel
