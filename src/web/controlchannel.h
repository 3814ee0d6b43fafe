#pragma once

// Where the control API meets the program: the web server's thread asks it
// for each /api/ or /control request's answer (under its lock), and a
// switch it grants goes to the GUI thread as switchRequested, queued. The
// GUI thread tells it what is shown now and keeps its settings (section
// "Control": "Enabled", factory false, and "Token", made anew at random
// each time control is turned on).

#include "web/controlapi.h"

#include <QMutex>
#include <QObject>

namespace oxel {

class KeyValueStore;

class ControlChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Any thread. `allowedOrigins`: the server's own list ("Web",
    // "AllowedOrigins").
    ControlAnswer answer(const ControlRequest &request, const QList<QByteArray> &allowedOrigins);

    // GUI thread.
    bool enabled() const;
    QByteArray token() const;
    // Turning it on makes a new token, so one shown earlier stops working.
    void setEnabled(bool on);
    void setState(const ControlState &state);
    void restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

Q_SIGNALS:
    // A request was granted; `source` names its address for the log.
    void switchRequested(const oxel::ControlState &state, const QString &source);
    void enabledChanged(bool on);

private:
    mutable QMutex m_mutex;
    ControlApi m_api;
    ControlState m_state;
};

} // namespace oxel
