/*
 * Funnels Qt's screen signals into one single-shot timer whose timeout is screensChanged. The
 * lists are read afresh from QGuiApplication on each call, so a listener that asks after the
 * notice sees the current screens.
 */
#include "platform/gui/screenwatcher.h"

#include <QGuiApplication>
#include <QScreen>

namespace oxel {

ScreenWatcher::ScreenWatcher(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    // Zero fires on a later pass of the event loop, and start() on a pending timer only restarts
    // it, so a burst gives one notice.
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &ScreenWatcher::screensChanged);

    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        m_settle.start();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { m_settle.start(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { m_settle.start(); });
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
}

void ScreenWatcher::watch(QScreen *screen)
{
    // Qt drops this connection when the screen object is destroyed, so a removal needs no
    // disconnect.
    connect(screen, &QScreen::geometryChanged, this, [this] { m_settle.start(); });
}

QList<ScreenInfo> ScreenWatcher::screens() const
{
    QList<ScreenInfo> list;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens())
        list.append(ScreenInfo{screen->name(), screen->geometry(), screen == primary});
    return list;
}

QScreen *ScreenWatcher::screen(int index) const
{
    const QList<QScreen *> all = QGuiApplication::screens();
    return index >= 0 && index < all.size() ? all[index] : nullptr;
}

} // namespace oxel
