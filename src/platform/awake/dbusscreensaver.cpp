/*
 * Asks the session bus's screensaver service for an inhibition and keeps the cookie needed to lift
 * it again. m_wanted holds the caller's latest wish, m_asking the call under way and m_cookie the
 * inhibition held; of the last two at most one is set. The answer arrives later in inhibited,
 * which checks it against m_wanted.
 */
#include "platform/awake/dbusscreensaver.h"

#include "platform/seams/logging.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace oxel {

const QString DBusScreenSaver::Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString DBusScreenSaver::Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString DBusScreenSaver::Interface = QStringLiteral("org.freedesktop.ScreenSaver");

namespace {

QDBusMessage unInhibitCall(uint cookie)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(DBusScreenSaver::Service, DBusScreenSaver::Path,
                                       DBusScreenSaver::Interface, QStringLiteral("UnInhibit"));
    call << cookie;
    return call;
}

} // namespace

DBusScreenSaver::DBusScreenSaver(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

DBusScreenSaver::~DBusScreenSaver()
{
    unblock();
    if (!m_asking)
        return;
    // The cookie is still on its way: whoever gets it lifts the inhibition.
    QDBusPendingCallWatcher *asking = m_asking;
    // The watcher is a child of this object and would be deleted with it. Cut off from its parent
    // and from block()'s handler, it lives on until the answer comes and then deletes itself. The
    // bus is captured by copy because m_bus is gone by then.
    asking->disconnect(this);
    asking->setParent(nullptr);
    connect(asking, &QDBusPendingCallWatcher::finished, asking, [bus = m_bus](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isValid())
            QDBusConnection(bus).send(unInhibitCall(reply.value()));
    });
}

void DBusScreenSaver::block()
{
    m_wanted = true;
    // One request is enough: block(), unblock() and block() again before the answer send a single
    // Inhibit, and its cookie is then kept.
    if (m_cookie || m_asking)
        return;
    if (!m_bus.isConnected()) {
        qCDebug(lcScreens) << "no D-Bus session bus: the desktop's screensaver is not held off";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    const QString application = QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("oxel-display")
                                    : QCoreApplication::applicationName();
    call << application << QStringLiteral("Die Anzeige wird gezeigt");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    m_asking = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            // Most often: no such service on this desktop.
            qCDebug(lcScreens) << "screensaver inhibition refused:" << reply.error().name()
                               << reply.error().message();
            inhibited(std::nullopt);
            return;
        }
        inhibited(reply.value());
    });
}

void DBusScreenSaver::inhibited(std::optional<uint> cookie)
{
    // deleteLater() leaves the watcher alive for a while, so the pointer is cleared by hand;
    // otherwise a block() straight after a refusal would take the old call for one still running.
    m_asking.clear();
    m_cookie = cookie;
    // unblock() came while the call was under way and, having no cookie yet, could do no more than
    // clear m_wanted.
    if (!m_wanted)
        uninhibit();
}

void DBusScreenSaver::unblock()
{
    m_wanted = false;
    uninhibit();
}

void DBusScreenSaver::uninhibit()
{
    if (!m_cookie)
        return;
    const QDBusMessage call = unInhibitCall(*m_cookie);
    // Forgotten before sending, so a second unblock(), such as the destructor's, does not send the
    // same cookie again.
    m_cookie.reset();
    if (!m_bus.send(call))
        qCWarning(lcScreens) << "could not lift the screensaver inhibition:" << m_bus.lastError().message();
}

} // namespace oxel
