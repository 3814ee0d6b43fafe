// The display as the window manager sees it (openbox on a desktop of two
// RandR monitors, tests/support/xsession.sh): after every "Fullscreen"
// press and every move to a screen its window is full-screen
// (_NET_WM_STATE), on top of the stacking order and the active window, and
// it is on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF), also after
// it was minimised, moved, or put behind the setup window.

#include "program.h"

#include "platform/core/usersettings.h"
#include "xmonitors.h"

#include "support/ownhome.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace oxel;
using oxel::test::XMonitors;

namespace {

const QRect LeftScreen(0, 0, 1024, 768);
const QRect RightScreen(1024, 0, 1280, 720);

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString windowId(WId id)
{
    return QString::number(quint64(id));
}

// What the window manager says of the window, in one line for messages.
struct ManagerView
{
    QString state;
    QString desktop;
    QString active;
    QString stacking;
};

ManagerView managerView(WId id)
{
    ManagerView view;
    view.state =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId(id), QStringLiteral("_NET_WM_STATE")});
    view.desktop = run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), windowId(id), QStringLiteral("_NET_WM_DESKTOP")});
    view.active = run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    view.stacking =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    return view;
}

// Full-screen, raised (last in the stacking order that the manager
// keeps), active, and on every desktop.
bool fullScreenOnTop(WId id, const ManagerView &view)
{
    const QString hex = QStringLiteral("0x%1").arg(quint64(id), 0, 16);
    return view.state.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")) &&
           !view.state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")) &&
           view.desktop.endsWith(QLatin1String("= 4294967295")) && view.active == windowId(id) &&
           view.stacking.endsWith(hex);
}

void pressFullscreen(Program &program)
{
    Session &s = program.session();
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
}

int screenIndex(const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->name() == name)
            return i;
    return -1;
}

} // namespace

class TestWindowManagerState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fullScreenRaisedActiveOnEveryDesktop_data();
    void fullScreenRaisedActiveOnEveryDesktop();
};

void TestWindowManagerState::init()
{
    std::unique_ptr<QSettings> settings = openUserSettings();
    settings->clear();
    settings->sync();
}

void TestWindowManagerState::fullScreenRaisedActiveOnEveryDesktop_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("first press") << QString();
    QTest::newRow("moved to the other screen") << QStringLiteral("move");
    QTest::newRow("minimised, pressed again") << QStringLiteral("minimise");
    QTest::newRow("behind the setup window, pressed again") << QStringLiteral("behind");
    QTest::newRow("moved, minimised, pressed again") << QStringLiteral("move minimise");
}

void TestWindowManagerState::fullScreenRaisedActiveOnEveryDesktop()
{
    QFETCH(QString, step);
    XMonitors monitors;
    QVERIFY(monitors.set(QStringLiteral("Left"), LeftScreen, true) &&
            monitors.set(QStringLiteral("Right"), RightScreen));
    QTRY_VERIFY(screenIndex(QStringLiteral("Right")) >= 0);

    Program program;
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.setupWindow()));
    pressFullscreen(program);
    DisplayWindow &display = program.displayWindow();
    QTRY_VERIFY(display.isVisible());
    const WId id = display.winId();
    ManagerView view;
    QTRY_VERIFY2_WITH_TIMEOUT(fullScreenOnTop(id, view = managerView(id)),
                              qPrintable(view.state + QLatin1Char('\n') + view.desktop), 5000);
    // Qt's activation of a window it has just shown waits for the map to
    // reach it; until then a click elsewhere can be undone by it.
    QVERIFY(QTest::qWaitForWindowExposed(&display));

    for (const QString &action : step.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (action == QLatin1String("move")) {
            program.placement().choose(screenIndex(QStringLiteral("Right")));
            QTRY_COMPARE(display.geometry(), RightScreen);
        } else if (action == QLatin1String("minimise")) {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), windowId(id)});
            QTRY_VERIFY_WITH_TIMEOUT(managerView(id).state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                                     15000);
            pressFullscreen(program);
        } else if (action == QLatin1String("behind")) {
            program.setupWindow().raise();
            program.setupWindow().activateWindow();
            QTRY_COMPARE(managerView(id).active, windowId(program.setupWindow().winId()));
            pressFullscreen(program);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(fullScreenOnTop(id, view = managerView(id)),
                                  qPrintable(action + QLatin1Char('\n') + view.state + QLatin1Char('\n') +
                                             view.desktop + QLatin1Char('\n') + view.active +
                                             QLatin1Char(' ') + view.stacking),
                                  5000);
    }
    // It covers its screen.
    QTRY_COMPARE(display.geometry(), step.contains(QLatin1String("move")) ? RightScreen : LeftScreen);
}

int main(int argc, char *argv[])
{
    QString home;
    return oxel::testing::runInOwnHome<TestWindowManagerState>(argc, argv, home,
                                                               {QStringLiteral("Documents")});
}

#include "tst_windowmanagerstate.moc"
