#pragma once

// Screens of a test's own X server, made with RandR monitors: the server
// keeps a monitor only as long as the connection that set it, so this
// object holds one open. Its monitors go when it does (deleted first: the
// server tells its clients of a deletion, not of a dropped connection).

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace oxel::test {

class XMonitors
{
public:
    // Opens the display named by $DISPLAY.
    XMonitors();
    ~XMonitors();
    XMonitors(const XMonitors &) = delete;
    XMonitors &operator=(const XMonitors &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Adds the monitor, or moves and resizes the one of that name. The
    // primary monitor takes the server's output, whose own monitor then
    // gives way; others are bare areas of the framebuffer.
    bool set(const QString &name, const QRect &geometry, bool primary = false);
    bool remove(const QString &name);

    // The whole framebuffer of $DISPLAY as the server holds it, the bare
    // areas between monitors included. Qt's own idea of the desktop lags
    // behind while it takes in a change of monitors.
    static QImage desktop();

private:
    void *m_display = nullptr;
    QStringList m_names;
};

} // namespace oxel::test
