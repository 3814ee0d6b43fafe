// The X server's own screensaver, seen through its screensaver extension on
// a server of the test's own that blanks after one minute without input:
// one that is on already ends when the display is shown (a start script on
// a PC left idle), it stays off past the minute while the display is
// shown, and comes on once the display is hidden. Slow by nature (three
// minutes); runs beside the others. Xvfb has no DPMS: the program must
// cope without it.

#include "program.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using namespace oxel;

namespace {

// ScreenSaverOn, ScreenSaverOff or ScreenSaverDisabled, on a connection of
// the test's own.
int saverState()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    int state = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        state = info->state;
    XFree(info);
    XCloseDisplay(display);
    return state;
}

} // namespace

class TestXScreenSaver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saverThatIsOnEndsWhenTheDisplayIsShown();
    void heldOffWhileTheDisplayIsShown();
};

void TestXScreenSaver::saverThatIsOnEndsWhenTheDisplayIsShown()
{
    // Nobody has touched the server since it started: a minute later its
    // saver comes on, before the program starts.
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOn, 100 * 1000);
    Program program;
    Session &s = program.session();
    // Shown without input, as --fullscreen does from a start script.
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
    QTRY_VERIFY(program.displayWindow().isVisible());
    QVERIFY(program.keepAwake().blocking());
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOff, 2000);

    s.board.setVisible(windowId(), false);
    QTRY_VERIFY(!program.keepAwake().blocking());
}

void TestXScreenSaver::heldOffWhileTheDisplayIsShown()
{
    QCOMPARE(saverState(), ScreenSaverOff);
    Program program;
    program.show();
    Session &s = program.session();
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
    QTRY_VERIFY(program.displayWindow().isVisible());
    QVERIFY(program.keepAwake().blocking());

    // The server's timeout is one minute from the last reset, which came
    // just before this test; well past it, the screensaver is still off.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 65 * 1000) {
        QCOMPARE(saverState(), ScreenSaverOff);
        QTest::qWait(1000);
    }

    // Hidden from the setup window's menu: the screensaver may come again.
    QAction *hide = program.setupWindow().findChild<QAction *>(QStringLiteral("HideDisplay"));
    QVERIFY(hide);
    hide->trigger();
    QTRY_VERIFY(!program.displayWindow().isVisible());
    QVERIFY(!program.keepAwake().blocking());
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOn, 100 * 1000);
}

int main(int argc, char *argv[])
{
    // The program reads and writes the user's setup: keep it away from the real one.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    if (!QDir(home.path()).mkpath(QStringLiteral("Documents")))
        return 1;
    QApplication app(argc, argv);
    TestXScreenSaver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xscreensaver.moc"
