#pragma once

// The wire: paces every byte at the device's line rate, 19200 baud 8N1, and
// hands it to where it goes: a pseudo-terminal (PtyLine), a serial device
// (DeviceLine) or the clients of a TCP port (TcpLine). Bytes due while
// nobody listens are lost and counted, as on a cable nobody listens to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxelsim {

class Line
{
public:
    Line() = default;
    virtual ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // The pseudo-terminal's path, the device's path, or the port listened on.
    const std::string &path() const { return m_path; }

    // Waits until a program opens the line or connects; false when interrupted.
    bool waitForListener();

    // False once interrupted or when the line fails.
    bool send(std::uint8_t byte);
    // Bytes that arrived together, written at once when `dueNs` has come.
    bool sendAt(long long dueNs, const std::vector<std::uint8_t> &bytes);
    bool pause(long long ms);

    long long lost() const { return m_lost; }

protected:
    // Whether anybody receives what is written now.
    virtual bool listened() = 0;
    virtual void sayWaiting() const = 0;
    // Just before bytes are written: a pseudo-terminal drops its echo.
    virtual void beforeWrite() {}
    // Writes bytes that are due, counting those that cannot go; false only
    // when the line fails. By default to m_fd.
    virtual bool write(const std::uint8_t *bytes, std::size_t count);

    void lose(long long count) { m_lost += count; }

    int m_fd = -1;
    std::string m_path;

private:
    long long nextNs() const;
    bool deliver(const std::uint8_t *bytes, std::size_t count);

    long long m_startNs = 0;
    long long m_sent = 0;
    long long m_lost = 0;
};

} // namespace oxelsim
