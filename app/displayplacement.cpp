#include "displayplacement.h"

#include "board/displaywindow.h"
#include "platform/gui/screenwatcher.h"
#include "platform/seams/logging.h"
#include "platform/x11/windowmanagerhints.h"
#include "setup/session.h"

#include <QEvent>
#include <QMetaObject>
#include <QScreen>

namespace oxel {

DisplayPlacement::DisplayPlacement(ScreenChoice &choice, ScreenWatcher &screens, DisplayWindow &displayWindow,
                                   Session &session)
    : m_choice(choice)
    , m_screens(screens)
    , m_displayWindow(displayWindow)
    , m_session(session)
{
    connect(&m_screens, &ScreenWatcher::screensChanged, this, &DisplayPlacement::place);
    // The operator's monitor window and the web page show the board before
    // the display was ever shown: keep the hidden display composed as the
    // next "Fullscreen" would compose it.
    connect(&m_session.layouts, &LayoutChooser::boxesChanged, this, &DisplayPlacement::composeHiddenLater);
    // Changes made while it was shown reach the hidden display now.
    connect(&m_displayWindow, &DisplayWindow::hidden, this, &DisplayPlacement::composeHiddenLater);
    m_check.setSingleShot(true);
    m_check.setInterval(CheckDelayMs);
    connect(&m_check, &QTimer::timeout, this, &DisplayPlacement::checkWhereItIs);
    m_displayWindow.installEventFilter(this);
}

bool DisplayPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // A show starts a new round of tries; the window manager's own moves
    // only look again, so a manager that insists is not fought forever.
    if (watched == &m_displayWindow) {
        if (event->type() == QEvent::Show)
            checkLater(true);
        else if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            checkLater(false);
    }
    return QObject::eventFilter(watched, event);
}

void DisplayPlacement::checkLater(bool freshTries)
{
    if (freshTries)
        m_triesLeft = PlacementTries;
    m_check.start();
}

void DisplayPlacement::checkWhereItIs()
{
    if (!m_screen || !m_displayWindow.isVisible())
        return;
    const QRect wanted = m_screen->geometry();
    // The X server's word: Qt may report the geometry it asked for while
    // the manager kept the window elsewhere. Elsewhere (Wayland) a window
    // does not learn where it is, and the compositor's placement stands.
    const std::optional<QRect> placed = placedOnServer(m_displayWindow.winId());
    if (!placed)
        return;
    const qreal ratio = m_displayWindow.devicePixelRatioF();
    const QRect actual = QRectF(QPointF(placed->topLeft()) / ratio, QSizeF(placed->size()) / ratio).toRect();
    if (actual == wanted)
        return;
    if (m_triesLeft > 0) {
        --m_triesLeft;
        qCInfo(lcScreens) << "the display is at" << actual << "instead of" << m_screen->name() << wanted
                          << "- placing it again";
    } else if (!m_displayWindow.coversWithoutManager()) {
        // The manager makes it full-screen on another screen each time:
        // this one is covered by a plain window of its geometry instead.
        qCInfo(lcScreens) << "the display stays at" << actual << "instead of" << m_screen->name() << wanted
                          << "- covering the screen without the window manager's full screen";
        m_displayWindow.setCoverWithoutManager(true);
        m_triesLeft = PlacementTries;
    } else {
        qCWarning(lcScreens) << "the display stays at" << actual << "instead of" << m_screen->name() << wanted
                             << "- the window manager keeps it there";
        return;
    }
    m_displayWindow.cover(m_screen);
    m_check.start();
}

int DisplayPlacement::current() const
{
    const QList<ScreenInfo> screens = m_screens.screens();
    for (int i = 0; i < screens.size(); ++i)
        if (m_screens.screen(i) == m_screen)
            return i;
    return -1;
}

void DisplayPlacement::choose(int index)
{
    const QList<ScreenInfo> screens = m_screens.screens();
    if (index < 0 || index >= screens.size())
        return;
    m_choice.choose(screens[index]);
    Q_EMIT chosen();
    place();
}

void DisplayPlacement::place()
{
    const int index = m_choice.pick(m_screens.screens());
    QScreen *screen = m_screens.screen(index);
    if (!screen) {
        // No screen at all (the last one went away): stay put until one comes.
        qCWarning(lcScreens) << "no screen to put the display on";
        return;
    }
    if (screen == m_screen && screen->geometry() == m_geometry)
        return;
    qCDebug(lcScreens) << "display goes to" << screen->name() << screen->geometry();
    m_screen = screen;
    m_geometry = screen->geometry();
    // Each new screen is first the window manager's to make full-screen.
    m_displayWindow.setCoverWithoutManager(false);
    m_displayWindow.cover(screen);
    checkLater(true);
    // A shown display is composed for its new size at once; a hidden one
    // follows once the events at hand are handled.
    if (m_session.board[windowId()].visible)
        m_session.composer.composeDisplay(m_session.layouts.layoutIndex(), m_session.layouts.captionTexts());
    else
        composeHiddenLater();
    Q_EMIT moved();
}

void DisplayPlacement::composeHiddenLater()
{
    // A burst (a file loaded, a caption typed fast, a layout selection that
    // fills four boxes) composes once, after the handler that caused it.
    if (m_compositionPending)
        return;
    m_compositionPending = true;
    QMetaObject::invokeMethod(this, &DisplayPlacement::composeHidden, Qt::QueuedConnection);
}

void DisplayPlacement::composeHidden()
{
    m_compositionPending = false;
    // A shown display keeps what "Fullscreen" composed until it is pressed again.
    if (m_session.board[windowId()].visible)
        return;
    m_session.composer.composeDisplay(m_session.layouts.layoutIndex(), m_session.layouts.captionTexts());
}

} // namespace oxel
