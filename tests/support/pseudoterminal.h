#pragma once

// The timing device's end of a pseudo-terminal, for tests and benchmarks
// that run the real serial port: bytes written here arrive on the slave
// side, which the program opens as its serial device.

#include <QByteArray>
#include <QString>

#include <cstdlib>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace oxel::testing {

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        char name[128];
        if (ptsname_r(m_master, name, sizeof name) == 0)
            m_slavePath = QString::fromLocal8Bit(name);
        termios raw{};
        tcgetattr(m_master, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_master, TCSANOW, &raw);
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool ok() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    const QString &slavePath() const { return m_slavePath; }

    bool send(const char *bytes, size_t count) const
    {
        return m_master >= 0 && ::write(m_master, bytes, count) == ssize_t(count);
    }
    bool send(const QByteArray &bytes) const { return send(bytes.constData(), size_t(bytes.size())); }

    // What the port made of the line settings, as the terminal holds them.
    termios attributes() const
    {
        termios t{};
        tcgetattr(m_master, &t);
        return t;
    }

    // The device vanishes: the port's reads fail from now on.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    QString m_slavePath;
};

} // namespace oxel::testing
