/*
 * Keeps menu entries in step with the screens, the place of the display and the keep-awake
 * setting. Signals and the opening of the menu lead to refresh(), which reads the current state
 * anew; clicks go the other way, to the placement, the board or the keep-awake object. An event
 * filter on the display window follows whether it is shown.
 */
#include "displaymenu.h"

#include "board/board.h"
#include "displayplacement.h"
#include "platform/gui/screenwatcher.h"
#include "screens/keepawake.h"
#include "screens/screenchoice.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidget>

namespace oxel {

DisplayMenu::DisplayMenu(QMenu &menu, DisplayPlacement &placement, ScreenWatcher &screens, Board &board,
                         QWidget &display, KeepAwake &keepAwake)
    : m_menu(menu)
    , m_placement(placement)
    , m_screens(screens)
    , m_board(board)
    , m_display(display)
    , m_keepAwake(keepAwake)
{
    m_screenGroup = new QActionGroup(this);
    m_screenGroup->setExclusive(true);
    m_menu.addSection(QStringLiteral("Bildschirm der Anzeige"));
    m_screensEnd = m_menu.addSeparator();

    // Esc in the setup window hides the display too, but only while it is
    // shown: otherwise the key stays with the setup window's controls.
    m_hide = m_menu.addAction(QStringLiteral("Anzeige ausblenden"));
    m_hide->setObjectName(QStringLiteral("HideDisplay"));
    m_hide->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_hide, &QAction::triggered, this, [this] { m_board.setVisible(windowId(), false); });

    m_awake = m_menu.addAction(QStringLiteral("Bildschirm wach halten"));
    m_awake->setObjectName(QStringLiteral("KeepAwake"));
    m_awake->setCheckable(true);
    // Set before the connect below, so that the start doesn't count as a change by the operator.
    m_awake->setChecked(m_keepAwake.enabled());
    connect(m_awake, &QAction::toggled, this, [this](bool on) {
        m_keepAwake.setEnabled(on);
        Q_EMIT keepAwakeToggled();
    });

    connect(&m_screens, &ScreenWatcher::screensChanged, this, &DisplayMenu::refresh);
    connect(&m_placement, &DisplayPlacement::moved, this, &DisplayMenu::refresh);
    connect(&m_menu, &QMenu::aboutToShow, this, &DisplayMenu::refresh);
    m_display.installEventFilter(this);
    // The filter reports only changes from now on, so the state at this moment is taken by hand.
    m_hide->setEnabled(m_display.isVisible());
    m_keepAwake.setDisplayShown(m_display.isVisible());
    refresh();
}

bool DisplayMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_display && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const bool shown = event->type() == QEvent::Show;
        m_hide->setEnabled(shown);
        m_keepAwake.setDisplayShown(shown);
    }
    return QObject::eventFilter(watched, event);
}

void DisplayMenu::refresh()
{
    const QList<ScreenInfo> screens = m_screens.screens();
    // Rebuilds only for a changed list; otherwise just the checks are updated. m_listed starts
    // empty, so the first call fills the menu.
    if (screens != m_listed) {
        // An entry may be the one whose trigger got us here: it goes later.
        for (QAction *action : m_screenGroup->actions()) {
            m_screenGroup->removeAction(action);
            m_menu.removeAction(action);
            action->deleteLater();
        }
        for (int i = 0; i < screens.size(); ++i) {
            QString text = ScreenChoice::entryText(screens[i]);
            // A single & in a menu text marks the shortcut letter and isn't shown; && shows one &.
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // An action whose parent is a QActionGroup joins that group by itself.
            auto *action = new QAction(text, m_screenGroup);
            action->setObjectName(QStringLiteral("Screen_%1").arg(i));
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, i] { m_placement.choose(i); });
            m_menu.insertAction(m_screensEnd, action);
        }
        m_listed = screens;
    }
    {
        // Without the blocker setChecked() could emit toggled and signal a change the operator
        // didn't make.
        const QSignalBlocker quiet(m_awake);
        m_awake->setChecked(m_keepAwake.enabled());
    }
    // This is -1 when the display is on none of the listed screens; then no entry is checked.
    const int current = m_placement.current();
    const QList<QAction *> entries = m_screenGroup->actions();
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setChecked(i == current);
}

} // namespace oxel
