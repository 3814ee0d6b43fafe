#pragma once

// The desktop's screensaver held off over D-Bus: the freedesktop service
// org.freedesktop.ScreenSaver on the session bus, where the desktop offers
// it. Calls never wait for the answer: an inhibition whose cookie is still
// on its way when unblock() comes is lifted as soon as the cookie arrives,
// also when this object is gone by then.

#include "platform/seams/screensaverblocker.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <optional>

class QDBusPendingCallWatcher;

namespace oxel {

class DBusScreenSaver final : public QObject, public ScreenSaverBlocker
{
    Q_OBJECT

public:
    static const QString Service;
    static const QString Path;
    static const QString Interface;

    explicit DBusScreenSaver(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);
    ~DBusScreenSaver() override;

    void block() override;
    void unblock() override;

private:
    void inhibited(std::optional<uint> cookie);
    void uninhibit();

    QDBusConnection m_bus;
    bool m_wanted = false;
    QPointer<QDBusPendingCallWatcher> m_asking;
    std::optional<uint> m_cookie;
};

} // namespace oxel
