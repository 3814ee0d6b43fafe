/*
 * Defines RandR monitors on the X server's root window and takes pictures of that window. The
 * constructor opens one connection, which set() and remove() share; names set are kept in m_names,
 * so the destructor can delete the monitors still there before it closes the connection. desktop()
 * uses none of that state and opens a connection of its own for each call. Where no display can be
 * opened, set() and remove() return false and desktop() returns a null image.
 */
#include "xmonitors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace oxel::test {

namespace {

Display *dpy(void *display)
{
    return static_cast<Display *>(display);
}

} // namespace

XMonitors::XMonitors()
    : m_display(XOpenDisplay(nullptr))
{
}

XMonitors::~XMonitors()
{
    if (!m_display)
        return;
    // Loops over a copy, as remove() takes each name out of m_names.
    for (const QString &name : QStringList(m_names))
        remove(name);
    XCloseDisplay(dpy(m_display));
}

bool XMonitors::set(const QString &name, const QRect &geometry, bool primary)
{
    if (!m_display)
        return false;
    Display *d = dpy(m_display);
    const Window root = DefaultRootWindow(d);

    RROutput output = None;
    if (primary) {
        XRRScreenResources *resources = XRRGetScreenResources(d, root);
        if (resources && resources->noutput > 0)
            output = resources->outputs[0];
        XRRFreeScreenResources(resources);
        if (output == None)
            return false;
    }
    // Room for one output or none: outputs[0] may be written below only when an output was found.
    XRRMonitorInfo *monitor = XRRAllocateMonitor(d, output == None ? 0 : 1);
    monitor->name = XInternAtom(d, name.toLatin1().constData(), False);
    monitor->primary = primary;
    monitor->automatic = False;
    monitor->x = geometry.x();
    monitor->y = geometry.y();
    monitor->width = geometry.width();
    monitor->height = geometry.height();
    // 96 dpi.
    monitor->mwidth = geometry.width() * 254 / 960;
    // 25.4 mm to the inch, in whole numbers: 1080 pixels give 285 mm.
    monitor->mheight = geometry.height() * 254 / 960;
    if (output != None)
        monitor->outputs[0] = output;
    XRRSetMonitor(d, root, monitor);
    if (!m_names.contains(name))
        m_names.append(name);
    XRRFreeMonitors(monitor);
    // Waits until the server has handled the requests, so the next step of a test meets the new
    // layout.
    XSync(d, False);
    return true;
}

bool XMonitors::remove(const QString &name)
{
    if (!m_display)
        return false;
    Display *d = dpy(m_display);
    XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, name.toLatin1().constData(), False));
    m_names.removeAll(name);
    XSync(d, False);
    return true;
}

QImage XMonitors::desktop()
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        return {};
    Display *d = display.get();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, root, &attributes))
        return {};
    XImage *shot =
        XGetImage(d, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    // Each channel's mask spread to eight bits, whatever the depth.
    struct Channel
    {
        unsigned long mask;
        int shift;
        unsigned long max;
        // With mask 0xF800, shift is 11 and max 31, so a field of 16 becomes 16 * 255 / 31 = 131.
        // An empty mask gives 0 instead of a division by zero.
        int of(unsigned long p) const { return max ? int(((p & mask) >> shift) * 255 / max) : 0; }
    };
    const auto channel = [](unsigned long mask) {
        // __builtin_ctzl is undefined for 0.
        const int shift = mask ? __builtin_ctzl(mask) : 0;
        return Channel{mask, shift, mask >> shift};
    };
    const Channel red = channel(shot->red_mask);
    const Channel green = channel(shot->green_mask);
    const Channel blue = channel(shot->blue_mask);
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            line[x] = qRgb(red.of(p), green.of(p), blue.of(p));
        }
    }
    XDestroyImage(shot);
    return image;
}

} // namespace oxel::test
