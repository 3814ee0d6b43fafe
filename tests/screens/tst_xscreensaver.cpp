// The X server's own screensaver, seen through its screensaver extension on
// a server of the test's own that blanks after a few seconds without input:
// one that is on already ends when the display is shown (a start script on
// a PC left idle), it stays off for several timeouts while the display is
// shown, and comes on once the display is hidden. Xvfb has no DPMS: the
// program must cope without it.

#include "program.h"

#include "support/ownhome.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using namespace oxel;

namespace {

// The server's screensaver timeout, set by the test: Xvfb's own option
// counts whole minutes.
constexpr int SaverSeconds = 3;
constexpr int SaverMs = SaverSeconds * 1000;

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
    void initTestCase();
    void saverThatIsOnEndsWhenTheDisplayIsShown();
    void heldOffWhileTheDisplayIsShown();
};

void TestXScreenSaver::initTestCase()
{
    // The session's server never resets (xsession.sh): the timeout holds for
    // every connection after this one.
    Display *display = XOpenDisplay(nullptr);
    QVERIFY(display);
    XSetScreenSaver(display, SaverSeconds, 0, DefaultBlanking, DefaultExposures);
    int timeout = 0;
    int interval = 0;
    int blanking = 0;
    int exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    XCloseDisplay(display);
    QCOMPARE(timeout, SaverSeconds);
}

void TestXScreenSaver::saverThatIsOnEndsWhenTheDisplayIsShown()
{
    // Nobody touches the server: its saver comes on before the program starts.
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOn, 10 * SaverMs);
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
    Program program;
    program.show();
    Session &s = program.session();
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
    QTRY_VERIFY(program.displayWindow().isVisible());
    QVERIFY(program.keepAwake().blocking());
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOff, 2000);

    // Four of the server's timeouts later, the screensaver is still off.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 4 * SaverMs) {
        QCOMPARE(saverState(), ScreenSaverOff);
        QTest::qWait(SaverMs / 6);
    }

    // Hidden from the setup window's menu: the screensaver may come again.
    QAction *hide = program.setupWindow().findChild<QAction *>(QStringLiteral("HideDisplay"));
    QVERIFY(hide);
    hide->trigger();
    QTRY_VERIFY(!program.displayWindow().isVisible());
    QVERIFY(!program.keepAwake().blocking());
    QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOn, 10 * SaverMs);
}

int main(int argc, char *argv[])
{
    QString home;
    return oxel::testing::runInOwnHome<TestXScreenSaver>(argc, argv, home, {QStringLiteral("Documents")});
}

#include "tst_xscreensaver.moc"
