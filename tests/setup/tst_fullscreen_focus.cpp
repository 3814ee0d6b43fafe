// The real program on a real X server with a window manager: the setup
// window opens where it was designed to, every press of "Fullscreen" brings
// the display to the front with the keyboard, also when the operator has
// clicked back into the setup window, and Esc typed on the keyboard then
// hides it.

#include "program.h"

#include "platform/gui/twips.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

// What the window manager calls the active window, as X window id.
QString activeWindow()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    if (!xdotool.waitForFinished(10000))
        return QString();
    return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed();
}

QString idOf(const QWidget &window)
{
    return QString::number(window.winId());
}

bool typeKey(const char *key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)}) ==
           0;
}

QColor screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

class TestFullscreenFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        }
        // Openbox runs the start-up command once it manages the screen.
        const QString ready = m_scratch.filePath(QStringLiteral("openbox-ready"));
        m_windowManager.start(QStringLiteral("openbox"),
                              {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
        QVERIFY(m_windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);
    }

    void cleanupTestCase()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            if (!m_windowManager.waitForFinished(5000))
                m_windowManager.kill();
        }
    }

    // 1260, 2220 twips: the window's outer top left corner, frame included.
    void setupWindowOpensAtItsDesignPosition()
    {
        Program program;
        program.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.setupWindow()));
        const QPoint design(twipsToPixels(1260), twipsToPixels(2220));
        QCOMPARE(design, QPoint(84, 148));
        QTRY_COMPARE_WITH_TIMEOUT(program.setupWindow().frameGeometry().topLeft(), design, 10000);
        QVERIFY(program.setupWindow().geometry().top() > design.y()); // below the title bar
    }

    void everyPressBringsTheDisplayToTheFront()
    {
        Program program;
        Session &session = program.session();
        DisplayWindow &display = program.displayWindow();
        SetupWindow &setup = program.setupWindow();
        // A port that cannot open still lets "Fullscreen" show the display.
        session.link.selectPort(16);
        setup.showPortIndex();
        program.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        auto *fullscreen = setup.findChild<QPushButton *>(QStringLiteral("Command2"));
        QVERIFY(fullscreen);

        fullscreen->click();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), idOf(display), 10000);
        // Qt activates a window it has just shown once it hears of the map,
        // which on a loaded machine can come after the window manager has
        // focused it already; clicked into the setup window before then,
        // that late activation takes the focus back.
        QVERIFY(QTest::qWaitForWindowExposed(&display));

        for (int press = 0; press < 2; ++press) {
            // The operator clicks back into the setup window, over the display.
            setup.raise();
            setup.activateWindow();
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), idOf(setup), 10000);
            QVERIFY(display.isVisible());

            fullscreen->click();
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), idOf(display), 10000);
            // On top too: where the setup window stands, the screen shows the
            // display's background.
            const QPoint middle = setup.frameGeometry().center();
            QTRY_COMPARE_WITH_TIMEOUT(screenPixel(middle), display.grab().toImage().pixelColor(middle),
                                      10000);
        }

        // Esc typed on the keyboard reaches the display and hides it.
        QVERIFY(typeKey("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!display.isVisible(), 10000);
        QVERIFY(!session.board[windowId()].visible);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), idOf(setup), 10000);

        // Ctrl+[ types the same character as Esc.
        fullscreen->click();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), idOf(display), 10000);
        QVERIFY(typeKey("ctrl+bracketleft"));
        QTRY_VERIFY_WITH_TIMEOUT(!display.isVisible(), 10000);
    }

private:
    QTemporaryDir m_scratch;
    QProcess m_windowManager;
};

int main(int argc, char *argv[])
{
    // The program reads and writes the user's setup and documents folder:
    // keep both away from the real ones.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OxelPCD"));
    TestFullscreenFocus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fullscreen_focus.moc"
