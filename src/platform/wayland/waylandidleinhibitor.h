#pragma once

// A Wayland compositor kept from idling (blanking, locking, power saving)
// while the display is shown: an idle inhibitor of the idle-inhibit
// protocol (zwp_idle_inhibit_manager_v1) on the display window's surface.
// Qt makes a new surface each time a window is shown, so the inhibitor
// follows the window: made once its surface is there and exposed, made
// again for a new one, destroyed with it. The compositor honours it while
// the surface is visible. Does nothing on other window systems or on a
// compositor without the protocol.

#include "platform/seams/screensaverblocker.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace oxel {

class WaylandIdleInhibitor final : public QObject, public ScreenSaverBlocker
{
    Q_OBJECT

public:
    // `window` gives the display's window when asked (it may not exist
    // before the display is first shown).
    explicit WaylandIdleInhibitor(std::function<QWindow *()> window, QObject *parent = nullptr);
    ~WaylandIdleInhibitor() override;

    void block() override;
    void unblock() override;

    // Whether the compositor offers idle inhibition at all (Debian's weston
    // 10 and 14 do not; sway does).
    bool available();

    // The registry's answer, for its listener.
    void announce(wl_registry *registry, quint32 name, const char *interface, quint32 version);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool bindManager();
    void follow();
    void release();

    std::function<QWindow *()> m_window;
    QPointer<QWindow> m_watched;
    bool m_wanted = false;
    // Our own queue on Qt's connection: the registry's answers are
    // dispatched here, never on Qt's own queue.
    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    wl_display *m_displayWrapper = nullptr;
    wl_registry *m_registry = nullptr;
    zwp_idle_inhibit_manager_v1 *m_manager = nullptr;
    bool m_looked = false;
    zwp_idle_inhibitor_v1 *m_inhibitor = nullptr;
    wl_surface *m_surface = nullptr;
};

} // namespace oxel
