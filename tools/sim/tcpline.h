#pragma once

// A TCP port served as a serial device server does: every connected client
// gets the bytes as they are paced; a client that cannot keep up loses
// bytes, one that has gone is dropped.

#include "line.h"

namespace oxelsim {

class TcpLine final : public Line
{
public:
    ~TcpLine() override;

    // "PORT" on 127.0.0.1, or "HOST:PORT"; 0, or the exit code: 2 for an
    // address given that cannot serve, 1 for a failure of the system.
    int open(const std::string &address);

protected:
    bool listened() override;
    void sayWaiting() const override;
    bool write(const std::uint8_t *bytes, std::size_t count) override;

private:
    void acceptClients();

    std::vector<int> m_clients;
    std::string m_where;
};

} // namespace oxelsim
