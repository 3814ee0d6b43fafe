#include "platform/awake/xscreensaversuspender.h"

#include "platform/seams/logging.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (None, Bool, Status) would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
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

// The monitor switched on, if the server does power saving and has it
// turned off now (a venue PC left idle before the display was shown).
void wakeMonitor(Display *display)
{
    int event = 0, error = 0;
    if (!DPMSQueryExtension(display, &event, &error) || !DPMSCapable(display)) {
        qCDebug(lcScreens) << "the X server does no monitor power saving";
        return;
    }
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn) {
        qCInfo(lcScreens) << "switching the monitor on from power saving level" << level;
        DPMSForceLevel(display, DPMSModeOn);
    }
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
    // A suspension keeps a saver or a blanked monitor that is on already as
    // it is: the audience must see the display now.
    XForceScreenSaver(display, ScreenSaverReset);
    wakeMonitor(display);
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
