#pragma once

// The X server behind Qt's connection, for benchmarks whose pixel work the
// server shares: waiting until it has carried out every request sent so
// far, and the CPU time it has spent (read from /proc: the server must run
// on this machine, as Xvfb does), and its resident memory.

#include <QByteArray>
#include <QGuiApplication>
#include <QRect>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>

namespace oxel::bench {

class XServer
{
public:
    XServer()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(xcb_get_file_descriptor(m_connection), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            m_pid = peer.pid;
    }

    bool ok() const { return m_connection && m_pid > 0; }

    // One round trip: the server has done everything asked before it.
    void sync() const
    {
        if (m_connection)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // CPU seconds the server's threads have run so far; negative when unknown.
    double cpuSeconds() const
    {
        if (m_pid <= 0)
            return -1;
        const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
        DIR *dir = opendir(tasks.c_str());
        if (!dir)
            return -1;
        double ns = 0;
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double run = 0;
            if (stat >> run)
                ns += run;
        }
        closedir(dir);
        return ns / 1e9;
    }

    // The server's resident memory in KiB (where the pixels it keeps go);
    // negative when unknown.
    long residentKiB() const
    {
        if (m_pid <= 0)
            return -1;
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string key;
        long kib = -1;
        while (status >> key) {
            if (key == "VmRSS:" && status >> kib)
                return kib;
            status.ignore(1 << 16, '\n');
        }
        return -1;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    pid_t m_pid = 0;
};

// Rows of a rectangle of a window as the X server shows it, read on a
// connection of their own: the new digit is on the screen when they change.
class ScreenProbe
{
public:
    ScreenProbe(quint32 window, QRect area)
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_window(window)
        , m_area(area)
    {
    }
    ~ScreenProbe() { xcb_disconnect(m_connection); }
    ScreenProbe(const ScreenProbe &) = delete;
    ScreenProbe &operator=(const ScreenProbe &) = delete;
    bool ok() const { return !xcb_connection_has_error(m_connection) && !m_area.isEmpty(); }

    QByteArray rows() const
    {
        constexpr int Rows = 9;
        std::array<xcb_get_image_cookie_t, Rows> cookies{};
        for (int r = 0; r < Rows; ++r) {
            const int y = m_area.top() + m_area.height() * (r + 1) / (Rows + 1);
            cookies[size_t(r)] =
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, std::int16_t(m_area.left()),
                              std::int16_t(y), std::uint16_t(m_area.width()), 1, ~0u);
        }
        QByteArray out;
        for (const xcb_get_image_cookie_t cookie : cookies) {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
            if (!reply)
                return {};
            out.append(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                       xcb_get_image_data_length(reply));
            std::free(reply);
        }
        return out;
    }

private:
    xcb_connection_t *m_connection;
    quint32 m_window;
    QRect m_area;
};

} // namespace oxel::bench
