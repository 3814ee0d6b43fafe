// The display on a desktop of two screens (RandR monitors on a test's own X
// server, under openbox): it goes to the screen chosen in the menu
// "Anzeige" and covers exactly it, keeps that choice across a restart,
// moves to the primary screen when its screen goes and back when it
// returns, and is composed again for a new resolution. The setup window
// beside it still works, and a stand-in for the desktop's screensaver
// service on the session's own D-Bus is told to hold off while it is shown.

#include "program.h"

#include "platform/core/usersettings.h"
#include "platform/gui/twips.h"
#include "xmonitors.h"

#include "setup/setupwindow.h"

#include "support/ownhome.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace oxel;
using oxel::test::XMonitors;

namespace {

const QRect LeftScreen(0, 0, 1024, 768);
const QRect RightScreen(1024, 0, 1280, 720);

const QRgb ScreenColour = 0x0000C8; // colour group 5
const QRgb PanelColour = 0x00A000;  // colour group 2: panels and the footer

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Two screens side by side: the primary one on the server's output, a
// smaller one to its right.
std::unique_ptr<XMonitors> twoScreens()
{
    auto monitors = std::make_unique<XMonitors>();
    if (!monitors->set(QStringLiteral("Left"), LeftScreen, true) ||
        !monitors->set(QStringLiteral("Right"), RightScreen))
        return nullptr;
    return monitors;
}

bool hasScreens(const QStringList &names)
{
    QStringList now;
    for (const QScreen *screen : QGuiApplication::screens())
        now.append(screen->name());
    now.sort();
    QStringList wanted = names;
    wanted.sort();
    return now == wanted;
}

void paintInTestColours(Program &program)
{
    ColourModel &colours = program.session().colours;
    const Rgb screen{0, 0, 200}, panels{0, 160, 0};
    for (int c = 0; c < 3; ++c) {
        colours.setValue(ColourGroup::Screen, c,
                         std::array{screen.red, screen.green, screen.blue}[size_t(c)]);
        colours.setValue(ColourGroup::DigitsBack, c,
                         std::array{panels.red, panels.green, panels.blue}[size_t(c)]);
    }
}

// What "Fullscreen" does once a port is chosen.
void pressFullscreen(Program &program)
{
    Session &s = program.session();
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
}

QAction *screenEntry(Program &program, const QString &name)
{
    QMenu *menu = program.setupWindow().menu(QStringLiteral("Anzeige"));
    for (QAction *action : menu->actions())
        if (action->isCheckable() && action->text().startsWith(name + QLatin1Char(':')))
            return action;
    return nullptr;
}

// The whole desktop, the bare framebuffer between the screens included.
QImage desktop()
{
    return XMonitors::desktop();
}

QRgb pixel(const QImage &image, QPoint at)
{
    return image.pixel(at) & 0xFFFFFF;
}

// The shown display covers exactly `area`: its window, the board's window
// size in twips, and the pixels on the screen inside and just outside it
// (where bare framebuffer lies below it; another screen's area keeps what
// was painted there last).
bool coversExactly(Program &program, const QRect &area, bool bareBelow = true)
{
    const DisplayWindow &displayWindow = program.displayWindow();
    const Element &window = program.session().board[windowId()];
    if (!displayWindow.isVisible() || displayWindow.geometry() != area ||
        displayWindow.frameGeometry() != area)
        return false;
    if (window.width != pixelsToTwips(area.width()) || window.height != pixelsToTwips(area.height()))
        return false;
    const QImage shot = desktop();
    const QRect inside = area.adjusted(2, 2, -2, -2);
    for (const QPoint p : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()})
        if (pixel(shot, p) != ScreenColour)
            return false;
    // Below a screen shorter than the desktop lies bare framebuffer.
    if (bareBelow && area.bottom() + 3 < shot.height() &&
        pixel(shot, {area.center().x(), area.bottom() + 3}) == ScreenColour)
        return false;
    return true;
}

// The footer of the composed display, as painted: centred, half the width.
bool footerPaintedFor(Program &program, const QRect &area)
{
    const Element &footer = program.session().board[footerId()];
    if (footer.width != pixelsToTwips(area.width()) / 2)
        return false;
    const int y = area.top() + twipsToPixels(footer.top + footer.height / 2);
    const QImage shot = desktop();
    const int quarter = area.width() / 4;
    return pixel(shot, {area.center().x(), y}) == PanelColour &&
           pixel(shot, {area.left() + quarter + 3, y}) == PanelColour &&
           pixel(shot, {area.left() + quarter - 3, y}) == ScreenColour &&
           pixel(shot, {area.right() - quarter + 3, y}) == ScreenColour;
}

// The desktop's screensaver service, as far as this program uses it.
class StandInScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    QList<uint> held;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        if (application.isEmpty() || reason.isEmpty())
            calls.append(QStringLiteral("Inhibit without a name or reason"));
        calls.append(QStringLiteral("Inhibit"));
        held.append(m_next);
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
        held.removeAll(cookie);
    }

private:
    uint m_next = 41;
};

} // namespace

class TestDisplayScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void factoryChoiceIsThePrimary();
    void chosenScreenIsCoveredAndKeptAcrossRestart();
    void removedScreenSendsTheDisplayToThePrimaryAndBack();
    void repluggedScreenGetsTheDisplayBackWhereScreensOverlap_data();
    void repluggedScreenGetsTheDisplayBackWhereScreensOverlap();
    void displayCoversItsScreenWithoutTheManager();
    void newResolutionComposesTheDisplayAgain();
    void setupWindowWorksBesideTheDisplay();
    void keyboardReachesTheMenu_data();
    void keyboardReachesTheMenu();
    void desktopScreenSaverIsHeldOffWhileShown();
    void screenshotOfTwoScreens();
};

void TestDisplayScreens::init()
{
    // Every test starts as on a new machine.
    std::unique_ptr<QSettings> settings = openUserSettings();
    settings->clear();
    settings->sync();
}

void TestDisplayScreens::factoryChoiceIsThePrimary()
{
    const auto monitors = twoScreens();
    QVERIFY(monitors);
    QTRY_VERIFY(hasScreens({QStringLiteral("Left"), QStringLiteral("Right")}));

    Program program;
    paintInTestColours(program);
    program.show();
    QAction *left = screenEntry(program, QStringLiteral("Left"));
    QAction *right = screenEntry(program, QStringLiteral("Right"));
    QVERIFY(left && right);
    QCOMPARE(left->text(), QStringLiteral("Left: 1024 × 768 bei 0, 0 (Hauptbildschirm)"));
    QCOMPARE(right->text(), QStringLiteral("Right: 1280 × 720 bei 1024, 0"));
    QVERIFY(left->isChecked());
    QVERIFY(!right->isChecked());

    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, LeftScreen));
}

void TestDisplayScreens::chosenScreenIsCoveredAndKeptAcrossRestart()
{
    const auto monitors = twoScreens();
    QVERIFY(monitors);
    QTRY_VERIFY(hasScreens({QStringLiteral("Left"), QStringLiteral("Right")}));
    {
        Program program;
        program.show();
        QAction *right = screenEntry(program, QStringLiteral("Right"));
        QVERIFY(right);
        right->trigger();
        QVERIFY(right->isChecked());
        QVERIFY(!screenEntry(program, QStringLiteral("Left"))->isChecked());
        // The program ends without its close: the choice is kept already.
    }
    Program program;
    paintInTestColours(program);
    program.show();
    QVERIFY(screenEntry(program, QStringLiteral("Right"))->isChecked());
    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen));
    QTRY_VERIFY(footerPaintedFor(program, RightScreen));
    QCOMPARE(program.displayWindow().screen(), screenNamed(QStringLiteral("Right")));
}

void TestDisplayScreens::removedScreenSendsTheDisplayToThePrimaryAndBack()
{
    auto monitors = twoScreens();
    QVERIFY(monitors);
    QTRY_VERIFY(hasScreens({QStringLiteral("Left"), QStringLiteral("Right")}));

    Program program;
    paintInTestColours(program);
    program.show();
    screenEntry(program, QStringLiteral("Right"))->trigger();
    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen));

    // The projector's cable is pulled: the display, still shown, goes to the
    // primary screen and is composed for its size.
    QVERIFY(monitors->remove(QStringLiteral("Right")));
    QTRY_VERIFY(hasScreens({QStringLiteral("Left")}));
    QTRY_VERIFY(coversExactly(program, LeftScreen));
    QTRY_VERIFY(footerPaintedFor(program, LeftScreen));
    QVERIFY(screenEntry(program, QStringLiteral("Left"))->isChecked());
    QVERIFY(!screenEntry(program, QStringLiteral("Right")));

    // ... and plugged in again.
    QVERIFY(monitors->set(QStringLiteral("Right"), RightScreen));
    QTRY_VERIFY(coversExactly(program, RightScreen));
    QTRY_VERIFY(footerPaintedFor(program, RightScreen));
    QVERIFY(screenEntry(program, QStringLiteral("Right"))->isChecked());
}

void TestDisplayScreens::repluggedScreenGetsTheDisplayBackWhereScreensOverlap_data()
{
    QTest::addColumn<QRect>("mirror"); // a second monitor over the primary one; empty: none
    // The output's own monitor spans the whole framebuffer, the projector's
    // lies inside it.
    QTest::newRow("the output's own monitor beside a RandR monitor") << QRect();
    // Mirroring: two monitors of one area, the projector beside them.
    QTest::newRow("a mirrored pair beside it") << QRect(0, 0, 1024, 768);
}

// Where screens overlap, the window manager may keep the display where it
// was when it is moved: it is placed again until it is on its screen.
void TestDisplayScreens::repluggedScreenGetsTheDisplayBackWhereScreensOverlap()
{
    QFETCH(QRect, mirror);
    XMonitors monitors;
    QStringList names{QStringLiteral("screen"), QStringLiteral("Right")};
    if (!mirror.isNull()) {
        QVERIFY(monitors.set(QStringLiteral("Left"), LeftScreen, true));
        QVERIFY(monitors.set(QStringLiteral("Mirror"), mirror));
        names = QStringList{QStringLiteral("Left"), QStringLiteral("Mirror"), QStringLiteral("Right")};
    }
    QVERIFY(monitors.set(QStringLiteral("Right"), RightScreen));
    QTRY_VERIFY(hasScreens(names));

    Program program;
    paintInTestColours(program);
    program.show();
    screenEntry(program, QStringLiteral("Right"))->trigger();
    pressFullscreen(program);
    // Below the projector's screen lies the primary one, not bare framebuffer.
    const bool bareBelow = !mirror.isNull();
    QTRY_VERIFY2(coversExactly(program, RightScreen, bareBelow),
                 qPrintable(QStringLiteral("the display at %1, %2 %3x%4")
                                .arg(program.displayWindow().frameGeometry().x())
                                .arg(program.displayWindow().frameGeometry().y())
                                .arg(program.displayWindow().frameGeometry().width())
                                .arg(program.displayWindow().frameGeometry().height())));

    // Pulled and plugged in again, three times over.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(monitors.remove(QStringLiteral("Right")));
        QTRY_VERIFY(hasScreens(QStringList(names.begin(), names.end() - 1)));
        QTRY_VERIFY(!program.displayWindow().geometry().intersects(RightScreen) ||
                    program.displayWindow().geometry().contains(QPoint(0, 0)));
        QVERIFY(monitors.set(QStringLiteral("Right"), RightScreen));
        QTRY_VERIFY(hasScreens(names));
        // Its pixels tell where the server has it, whatever Qt believes.
        QTRY_VERIFY2_WITH_TIMEOUT(coversExactly(program, RightScreen, bareBelow),
                                  qPrintable(QStringLiteral("round %1: the display at %2, %3 %4x%5")
                                                 .arg(round)
                                                 .arg(program.displayWindow().frameGeometry().x())
                                                 .arg(program.displayWindow().frameGeometry().y())
                                                 .arg(program.displayWindow().frameGeometry().width())
                                                 .arg(program.displayWindow().frameGeometry().height())),
                                  15000);
    }
}

// Where the window manager insists on another screen, the display covers
// its own as a plain window of its geometry: shown, hidden and shown again.
void TestDisplayScreens::displayCoversItsScreenWithoutTheManager()
{
    XMonitors monitors;
    QVERIFY(monitors.set(QStringLiteral("Right"), RightScreen));
    QTRY_VERIFY(hasScreens({QStringLiteral("screen"), QStringLiteral("Right")}));

    Program program;
    paintInTestColours(program);
    program.show();
    screenEntry(program, QStringLiteral("Right"))->trigger();
    program.displayWindow().setCoverWithoutManager(true);
    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen, false));
    QTRY_VERIFY(footerPaintedFor(program, RightScreen));
    QVERIFY(!program.displayWindow().isFullScreen());

    program.session().board.setVisible(windowId(), false);
    QTRY_VERIFY(!program.displayWindow().isVisible());
    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen, false));
    QVERIFY(program.displayWindow().coversWithoutManager());
}

// The primary screen switches to a new mode while the display is shown: the
// display covers the new size and is laid out for it.
void TestDisplayScreens::newResolutionComposesTheDisplayAgain()
{
    QTRY_VERIFY(hasScreens({QStringLiteral("screen")}));
    const QRect before = QGuiApplication::primaryScreen()->geometry();
    const QRect after(0, 0, 1024, 768);
    QVERIFY(before != after);

    Program program;
    paintInTestColours(program);
    program.show();
    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, before));
    QTRY_VERIFY(footerPaintedFor(program, before));

    auto xrandr = [](const QStringList &args) {
        return QProcess::execute(QStringLiteral("xrandr"), args) == 0;
    };
    const QString mode = QStringLiteral("test1024");
    QVERIFY(
        xrandr({QStringLiteral("--newmode"), mode, QStringLiteral("60"), QStringLiteral("1024"),
                QStringLiteral("1048"), QStringLiteral("1184"), QStringLiteral("1344"), QStringLiteral("768"),
                QStringLiteral("771"), QStringLiteral("777"), QStringLiteral("806")}));
    QVERIFY(xrandr({QStringLiteral("--addmode"), QStringLiteral("screen"), mode}));
    QVERIFY(xrandr({QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"), mode}));
    QTRY_COMPARE(QGuiApplication::primaryScreen()->geometry(), after);
    QTRY_VERIFY(coversExactly(program, after));
    QTRY_VERIFY(footerPaintedFor(program, after));

    // Back to the server's own mode for whatever runs next.
    QVERIFY(xrandr({QStringLiteral("--output"), QStringLiteral("screen"), QStringLiteral("--mode"),
                    QStringLiteral("%1x%2").arg(before.width()).arg(before.height())}));
    QTRY_VERIFY(coversExactly(program, before));
}

// With the display on the other screen the operator goes on working in the
// setup window; Esc there and the menu's entry hide the display.
void TestDisplayScreens::setupWindowWorksBesideTheDisplay()
{
    const auto monitors = twoScreens();
    QVERIFY(monitors);
    QTRY_VERIFY(hasScreens({QStringLiteral("Left"), QStringLiteral("Right")}));

    Program program;
    paintInTestColours(program);
    SetupWindow &setupWindow = program.setupWindow();
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setupWindow));
    screenEntry(program, QStringLiteral("Right"))->trigger();
    auto *hide = setupWindow.findChild<QAction *>(QStringLiteral("HideDisplay"));
    QVERIFY(hide);
    QVERIFY(!hide->isEnabled());

    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen));
    QVERIFY(hide->isEnabled());
    QVERIFY(LeftScreen.contains(setupWindow.frameGeometry()));
    // Qt's activation of the display it has just shown waits for the map to
    // reach it; until then a click elsewhere can be undone by it.
    QVERIFY(QTest::qWaitForWindowExposed(&program.displayWindow()));

    setupWindow.activateWindow();
    QTRY_VERIFY(setupWindow.isActiveWindow());
    auto *box = setupWindow.findChild<QLineEdit *>(QStringLiteral("Text1_0"));
    QVERIFY(box);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("qc"));
    QVERIFY(box->text().endsWith(QStringLiteral("qc")));
    QVERIFY(program.displayWindow().isVisible());

    // Esc in the setup window reaches the display on the other screen.
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!program.displayWindow().isVisible());
    QVERIFY(!hide->isEnabled());
    // Hidden, Esc is the setup window's own again.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!program.session().board[windowId()].visible);

    pressFullscreen(program);
    QTRY_VERIFY(coversExactly(program, RightScreen));
    hide->trigger();
    QTRY_VERIFY(!program.displayWindow().isVisible());
    QVERIFY(!program.session().board[windowId()].visible);
}

// F10, Alt with the menu's letter, and Alt alone reach "Anzeige" from the
// setup window.
void TestDisplayScreens::keyboardReachesTheMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier);
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier);
    // Alt alone takes the keyboard to the menu bar; Down opens the menu.
    QTest::newRow("Alt, Down") << int(Qt::Key_Alt) << int(Qt::NoModifier);
}

void TestDisplayScreens::keyboardReachesTheMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Program program;
    SetupWindow &setupWindow = program.setupWindow();
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setupWindow));
    setupWindow.activateWindow();
    QTRY_VERIFY(setupWindow.isActiveWindow());
    auto *box = setupWindow.findChild<QLineEdit *>(QStringLiteral("Text1_0"));
    box->setFocus();

    QMenu *menu = setupWindow.menu(QStringLiteral("Anzeige"));
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (key == Qt::Key_Alt) {
        QTRY_VERIFY(setupWindow.menuBar()->hasFocus());
        QTest::keyClick(setupWindow.menuBar(), Qt::Key_Down);
    }
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
}

void TestDisplayScreens::desktopScreenSaverIsHeldOffWhileShown()
{
    // The service runs on a connection of its own, as another program would.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"));
    QVERIFY2(bus.isConnected(), "no D-Bus session bus");
    StandInScreenSaver service;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    const auto unregister = qScopeGuard([&] {
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
    });

    {
        Program program;
        program.show();
        pressFullscreen(program);
        QTRY_COMPARE(service.calls, QStringList{QStringLiteral("Inhibit")});
        QCOMPARE(service.held, QList<uint>{41});

        program.setupWindow().findChild<QAction *>(QStringLiteral("HideDisplay"))->trigger();
        QTRY_COMPARE(service.calls, (QStringList{QStringLiteral("Inhibit"), QStringLiteral("UnInhibit 41")}));

        // Turned off in the menu: showing asks for nothing. Turned on while
        // shown, it asks at once; that call is the very next one.
        auto *awake = program.setupWindow().findChild<QAction *>(QStringLiteral("KeepAwake"));
        QVERIFY(awake && awake->isCheckable() && awake->isChecked());
        awake->trigger();
        QVERIFY(!awake->isChecked());
        pressFullscreen(program);
        QTRY_VERIFY(program.displayWindow().isVisible());
        awake->trigger();
        QTRY_COMPARE(service.calls.size(), 3);
        QCOMPARE(service.calls.last(), QStringLiteral("Inhibit"));
        QCOMPARE(service.held, QList<uint>{42});
        // The program ends with the display shown.
    }
    QTRY_VERIFY(service.held.isEmpty());
    QCOMPARE(service.calls.last(), QStringLiteral("UnInhibit 42"));

    // The setting comes back after a restart, as the operator left it.
    {
        Program program;
        auto *awake = program.setupWindow().findChild<QAction *>(QStringLiteral("KeepAwake"));
        QVERIFY(awake->isChecked());
        awake->trigger();
    }
    Program program;
    QVERIFY(!program.setupWindow().findChild<QAction *>(QStringLiteral("KeepAwake"))->isChecked());
    QVERIFY(!program.keepAwake().enabled());
}

// The picture for the guides (two-screens.png in $OXEL_GUIDE_PICTURES, else
// in the test's folder; tools/guide-pictures.sh):
// the setup window on the primary screen, the display with a running time
// on the other, in the factory colours.
void TestDisplayScreens::screenshotOfTwoScreens()
{
    const auto monitors = twoScreens();
    QVERIFY(monitors);
    QTRY_VERIFY(hasScreens({QStringLiteral("Left"), QStringLiteral("Right")}));

    Program program;
    SetupWindow &setupWindow = program.setupWindow();
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setupWindow));
    screenEntry(program, QStringLiteral("Right"))->trigger();
    program.session().layouts.optionClicked(1);
    pressFullscreen(program);
    // Start number 17 on line 1, 1:23.45 on line 2.
    const QByteArray frame = QByteArray("\x02    17 \x9f"
                                        "12\xef"
                                        "345\x03",
                                        16);
    for (const char byte : frame)
        program.session().decoder.handleByte(quint8(byte));
    QTRY_VERIFY(program.displayWindow().isVisible() && program.displayWindow().geometry() == RightScreen);

    const QRgb digits = 0xFFFF00;
    auto yellowOnRight = [](const QImage &shot) {
        int yellow = 0;
        for (int y = RightScreen.top(); y <= RightScreen.bottom(); y += 2)
            for (int x = RightScreen.left(); x <= RightScreen.right(); x += 2)
                yellow += pixel(shot, {x, y}) == digits;
        return yellow;
    };
    QImage shot;
    QTRY_VERIFY((shot = desktop(), yellowOnRight(shot) > 1000));
    QCOMPARE(pixel(shot, setupWindow.geometry().topLeft() + QPoint(2, setupWindow.height() - 2)),
             QRgb(0x808080));
    const QString folder = qEnvironmentVariable("OXEL_GUIDE_PICTURES");
    QVERIFY(shot.save(
        QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(QStringLiteral("two-screens.png"))));
}

int main(int argc, char *argv[])
{
    QString home;
    return oxel::testing::runInOwnHome<TestDisplayScreens>(argc, argv, home, {QStringLiteral("Documents")});
}

#include "tst_displayscreens.moc"
