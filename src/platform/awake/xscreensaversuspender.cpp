#include "platform/awake/xscreensaversuspender.h"

#include "platform/seams/logging.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace oxel {

namespace {

// The X connection Qt opened, or nullptr on another window system.
Display *qtDisplay()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace

XScreenSaverSuspender::~XScreenSaverSuspender()
{
    unblock();
}

void XScreenSaverSuspender::block()
{
    if (m_suspended)
        return;
    Display *display = qtDisplay();
    if (!display)
        return;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        qCDebug(lcScreens) << "the X server has no screensaver extension";
        return;
    }
    // Suspensions are counted by the server: each is lifted exactly once.
    XScreenSaverSuspend(display, True);
    XFlush(display);
    m_suspended = true;
}

void XScreenSaverSuspender::unblock()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    if (Display *display = qtDisplay()) {
        XScreenSaverSuspend(display, False);
        XFlush(display);
    }
}

} // namespace oxel
