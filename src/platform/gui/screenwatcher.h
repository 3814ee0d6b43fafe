#pragma once

// The desktop's screens as Qt sees them, and one notice after every change:
// a screen added or removed, the primary one changed, or a screen's
// geometry changed (a new resolution, a new arrangement).

#include "platform/seams/screeninfo.h"

#include <QList>
#include <QObject>
#include <QTimer>

class QScreen;

namespace oxel {

class ScreenWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ScreenWatcher(QObject *parent = nullptr);

    // In the order of QGuiApplication::screens().
    QList<ScreenInfo> screens() const;
    // The screen at that index of screens(), or nullptr.
    QScreen *screen(int index) const;

Q_SIGNALS:
    // Once after a burst of changes, when the window system has settled:
    // removing a screen may well also change the primary one.
    void screensChanged();

private:
    void watch(QScreen *screen);

    QTimer m_settle;
};

} // namespace oxel
