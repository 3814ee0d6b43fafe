/*
 * Puts one mutex around the ControlApi and the state shown, so that requests and the GUI thread
 * can use them together. A request is answered and its switch recorded in a single locked step;
 * the signal about it is queued afterwards to this object's thread. Signals are raised only once
 * the mutex is released, because it is not recursive and a directly connected slot may call back
 * into enabled() or token().
 */
#include "web/controlchannel.h"

#include "platform/seams/keyvaluestore.h"
#include "platform/seams/logging.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace oxel {

namespace {
const QString Section = QStringLiteral("Control");
} // namespace

ControlAnswer ControlChannel::answer(const ControlRequest &request, const QList<QByteArray> &allowedOrigins)
{
    ControlAnswer a;
    {
        const QMutexLocker lock(&m_mutex);
        // The origins are put in afresh for each request, since restore() replaces the settings
        // with ones whose list is empty.
        ControlSettings settings = m_api.settings();
        settings.allowedOrigins = allowedOrigins;
        m_api.setSettings(std::move(settings));
        a = m_api.answer(request, m_state, ControlApi::Clock::now());
        // A GET right after the POST already sees the switch.
        if (a.switchTo)
            m_state = *a.switchTo;
    }
    // A shut-out address trying on (429) goes to the debug log only, so a
    // flood of tries does not fill the log.
    if (a.status == 401 || a.status == 403)
        qCWarning(lcWeb).noquote() << "control request from" << request.peer << "refused:" << a.status;
    else if (a.status == 429)
        qCDebug(lcWeb).noquote() << "control request from" << request.peer << "refused:" << a.status;
    if (a.switchTo) {
        // The queued call runs after this function has returned, so it captures its own copies of
        // the state and the source.
        const ControlState state = *a.switchTo;
        const QString source = QStringLiteral("Netz %1").arg(request.peer);
        QMetaObject::invokeMethod(
            this, [this, state, source] { Q_EMIT switchRequested(state, source); }, Qt::QueuedConnection);
    }
    return a;
}

bool ControlChannel::enabled() const
{
    const QMutexLocker lock(&m_mutex);
    return m_api.settings().enabled;
}

QByteArray ControlChannel::token() const
{
    const QMutexLocker lock(&m_mutex);
    return m_api.settings().token;
}

void ControlChannel::setEnabled(bool on)
{
    {
        const QMutexLocker lock(&m_mutex);
        ControlSettings settings = m_api.settings();
        // Asking for the value already set keeps the current token and raises no signal; only a
        // change from off to on makes a new one.
        if (settings.enabled == on)
            return;
        settings.enabled = on;
        if (on)
            settings.token = ControlSettings::makeToken();
        m_api.setSettings(std::move(settings));
    }
    Q_EMIT enabledChanged(on);
}

void ControlChannel::setState(const ControlState &state)
{
    // Raises no signal, so reporting what is shown cannot come back as a switch request.
    const QMutexLocker lock(&m_mutex);
    m_state = state;
}

// Replaces all the settings but does not emit enabledChanged, so whoever shows the status has to
// read it afterwards.
void ControlChannel::restore(const KeyValueStore &store)
{
    ControlSettings settings;
    // Anything but "true", in whatever case, leaves control off.
    settings.enabled = store.read(Section, QStringLiteral("Enabled"), QStringLiteral("false"))
                           .trimmed()
                           .compare(u"true", Qt::CaseInsensitive) == 0;
    settings.token = store.read(Section, QStringLiteral("Token"), QString()).trimmed().toLatin1();
    // A token too short to be one of ours (edited by hand) is no key: at
    // least 128 bits of base64.
    if (settings.token.size() < 22)
        settings.token.clear();
    // A token made here exists only in memory until store() writes it.
    if (settings.enabled && settings.token.isEmpty())
        settings.token = ControlSettings::makeToken();
    const QMutexLocker lock(&m_mutex);
    m_api.setSettings(std::move(settings));
}

void ControlChannel::store(KeyValueStore &store) const
{
    // Held over both writes, so the flag and the token stored belong to the same settings.
    const QMutexLocker lock(&m_mutex);
    store.write(Section, QStringLiteral("Enabled"),
                m_api.settings().enabled ? QStringLiteral("true") : QStringLiteral("false"));
    store.write(Section, QStringLiteral("Token"), QString::fromLatin1(m_api.settings().token));
}

} // namespace oxel
