/*
 * Holds at most one idle inhibitor, on the surface of the window that the callback returns.
 * block() notes the wish, looks up the compositor's manager object once and puts an event filter
 * on the window. From then on both block() and the window's events lead to follow(), which
 * compares the surface that should be inhibited with the one that is and replaces the inhibitor
 * when they differ. unblock(), the loss of the surface and the destructor go through release().
 */
#include "platform/wayland/waylandidleinhibitor.h"

#include "platform/seams/logging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client.h"

#include <cstring>

namespace oxel {

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void *nativeResource(const char *name, QWindow *window = nullptr)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return nullptr;
    const QByteArray resource(name);
    return window ? native->nativeResourceForWindow(resource, window)
                  : native->nativeResourceForIntegration(resource);
}

// Runs inside the roundtrip in bindManager(), which passed `this` as the data pointer.
void registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    static_cast<WaylandIdleInhibitor *>(data)->announce(registry, name, interface, version);
}

// Has to exist although it does nothing: libwayland calls through the listener's entry for a
// removed global.
void registryGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {registryGlobal, registryGlobalRemove};

} // namespace

WaylandIdleInhibitor::WaylandIdleInhibitor(std::function<QWindow *()> window, QObject *parent)
    : QObject(parent)
    , m_window(std::move(window))
{
}

WaylandIdleInhibitor::~WaylandIdleInhibitor()
{
    // Objects go before what they were made from: the inhibitor before its manager, and the
    // proxies on the private queue before the queue itself. The flush at the end sends the destroy
    // requests, which are only buffered until then.
    release();
    if (m_manager)
        zwp_idle_inhibit_manager_v1_destroy(m_manager);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_displayWrapper)
        wl_proxy_wrapper_destroy(m_displayWrapper);
    if (m_queue)
        wl_event_queue_destroy(m_queue);
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandIdleInhibitor::block()
{
    // Set ahead of the checks because follow() reads it, now and at later window events.
    m_wanted = true;
    if (!onWayland() || !bindManager())
        return;
    QWindow *window = m_window ? m_window() : nullptr;
    // The callback may return another window than last time, or its first one, so the filter moves
    // along. m_watched is a QPointer and turns null when the window is deleted, which leaves no
    // filter to remove.
    if (window != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window;
        if (window)
            window->installEventFilter(this);
    }
    // The window may be on screen already, with no further event to wait for.
    follow();
}

void WaylandIdleInhibitor::unblock()
{
    // The filter stays installed. With the wish cleared, later events make follow() find no
    // surface to inhibit, so nothing comes back.
    m_wanted = false;
    release();
}

bool WaylandIdleInhibitor::available()
{
    return onWayland() && bindManager();
}

bool WaylandIdleInhibitor::bindManager()
{
    // One lookup for the object's lifetime: a negative answer is kept too, and later calls do not
    // wait for the compositor again.
    if (m_looked)
        return m_manager != nullptr;
    m_looked = true;
    m_display = static_cast<wl_display *>(nativeResource("wl_display"));
    if (!m_display) {
        qCDebug(lcScreens) << "no Wayland connection: the compositor is not held awake";
        return false;
    }
    // The registry lives on a queue of our own, so asking it waits for
    // nothing of Qt's and dispatches nothing of Qt's.
    m_queue = wl_display_create_queue(m_display);
    // A registry made through the wrapper is on the private queue from birth. Moving it there
    // afterwards would leave a moment in which its events could land on the default queue.
    m_displayWrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_displayWrapper), m_queue);
    m_registry = wl_display_get_registry(m_displayWrapper);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // Blocks until the compositor has handled the registry request. The globals arrive before the
    // roundtrip's own answer, so announce() has already set m_manager if there is one to bind.
    if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
        qCWarning(lcScreens) << "the Wayland compositor did not answer for its globals";
    if (!m_manager)
        qCInfo(lcScreens) << "the Wayland compositor has no idle inhibition: it may blank the display";
    return m_manager != nullptr;
}

void WaylandIdleInhibitor::announce(wl_registry *registry, quint32 name, const char *interface, quint32)
{
    // The first matching global wins. It is bound at version 1, the lowest there is, so whatever
    // version is announced will do.
    if (m_manager || std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0)
        return;
    m_manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

bool WaylandIdleInhibitor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide: follow(); break;
        case QEvent::PlatformSurface:
            // The surface goes: so does the inhibitor on it, before Qt
            // destroys it.
            if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                release();
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WaylandIdleInhibitor::follow()
{
    QWindow *window = m_watched;
    wl_surface *surface = nullptr;
    if (m_wanted && m_manager && window && window->isVisible() && window->handle())
        surface = static_cast<wl_surface *>(nativeResource("surface", window));
    // Nothing to do when both are absent, or when the inhibitor already stands on this surface;
    // repeated expose events end here. When surface A has given way to B, the inhibitor on A is
    // released and one is made on B.
    if (surface == m_surface && (m_inhibitor != nullptr) == (surface != nullptr))
        return;
    release();
    if (!surface)
        return;
    m_surface = surface;
    m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
    wl_display_flush(m_display);
    qCDebug(lcScreens) << "the Wayland compositor is held awake by the display's surface";
}

void WaylandIdleInhibitor::release()
{
    // m_surface serves for comparison and is not owned. Clearing it keeps a later surface at the
    // same address from being taken for the old one.
    m_surface = nullptr;
    if (!m_inhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(m_inhibitor);
    m_inhibitor = nullptr;
    if (m_display)
        wl_display_flush(m_display);
}

} // namespace oxel
