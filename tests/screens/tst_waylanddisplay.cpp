// The whole program on a Wayland compositor of the test's own (weston
// headless, pixman renderer, tests/support/waylandsession.sh): the display
// covers the chosen output, shows the device's frames as the compositor
// puts them on the output, hides on Esc, keeps the output awake past the
// compositor's idle time while frames arrive, and at an output scale of 2
// is painted at the output's resolution, not doubled. What the output
// shows is taken with weston's own screenshooter.

#include "program.h"

#include "platform/wayland/waylandidleinhibitor.h"

#include "support/bytes.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace oxel;

namespace {

// The output as the compositor shows it, at its own resolution; a null
// image when no picture comes within `timeoutMs` (an output gone to sleep
// is not repainted, so its picture never comes).
QImage outputPicture(int timeoutMs = 5000)
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.setProcessChannelMode(QProcess::ForwardedChannels);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForStarted() || !shooter.waitForFinished(timeoutMs)) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (shooter.exitCode() != 0 || files.size() != 1)
        return {};
    return QImage(QDir(dir.path()).filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ between two pictures of one size.
qint64 differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += (pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF);
    }
    return n;
}

// Blocks of 2 x 2 device pixels, on even coordinates inside `area`, whose
// four pixels are not all alike. A picture painted at half the resolution
// and doubled has none.
int unevenBlocks(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top() & ~1; y + 1 <= area.bottom(); y += 2)
        for (int x = area.left() & ~1; x + 1 <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            n += image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p;
        }
    return n;
}

} // namespace

class TestWaylandDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void coversTheChosenOutputAndShowsTheFrames();
    void sharpAtTheOutputsScale();
    void hidesOnEsc();
    // On a compositor that idles soon (a run of its own): it leaves the
    // compositor asleep.
    void staysAwakeWhileShown();

private:
    void showDisplay();
    // The window's own picture at the output's resolution.
    QImage windowPicture();
    bool sendFrame(const QByteArray &characters);

    std::unique_ptr<testing::PseudoTerminal> m_device;
    std::unique_ptr<Program> m_program;
};

void TestWaylandDisplay::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             "run under tests/support/waylandsession.sh");
    QCOMPARE(QGuiApplication::screens().size(), 1);
}

void TestWaylandDisplay::init()
{
    QVERIFY(QDir(qEnvironmentVariable("HOME")).mkpath(QStringLiteral("Documents")));
    m_device = std::make_unique<testing::PseudoTerminal>();
    QVERIFY(m_device->ok());
    {
        QSettings settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/OxelPCD/OxelPCD.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/1"), m_device->slavePath());
    }
    m_program = std::make_unique<Program>();
    m_program->show();
    m_program->session().link.selectPort(1);
    QCOMPARE(m_program->session().link.statusText(), QString());
}

void TestWaylandDisplay::cleanup()
{
    m_program.reset();
    m_device.reset();
}

void TestWaylandDisplay::showDisplay()
{
    Session &s = m_program->session();
    m_program->placement().choose(0);
    s.composer.fullscreenClicked(s.link.portIndex(), s.layouts.layoutIndex(), s.layouts.captionTexts());
    QWidget &display = m_program->displayWindow();
    QTRY_VERIFY(display.isVisible() && display.windowHandle() && display.windowHandle()->isExposed());
    QTRY_COMPARE(display.geometry(), QGuiApplication::primaryScreen()->geometry());
}

QImage TestWaylandDisplay::windowPicture()
{
    QWidget &display = m_program->displayWindow();
    return display.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool TestWaylandDisplay::sendFrame(const QByteArray &characters)
{
    return m_device->send(QByteArray(1, char(2)) + characters + QByteArray(1, char(3)));
}

void TestWaylandDisplay::coversTheChosenOutputAndShowsTheFrames()
{
    showDisplay();
    QScreen *output = QGuiApplication::primaryScreen();
    QCOMPARE(m_program->displayWindow().windowHandle()->screen(), output);
    QVERIFY(m_program->displayWindow().isFullScreen());

    QVERIFY(sendFrame("123456"));
    QTRY_COMPARE(m_program->session().board[cellId(5)].caption, QStringLiteral("6"));
    // The whole output shows the window's picture and nothing else: no
    // panel, no background, no edge of the desktop.
    const QSize outputPixels = (QSizeF(output->size()) * output->devicePixelRatio()).toSize();
    QImage shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shown = outputPicture()).size() == outputPixels && differing(shown, windowPicture()) == 0, 10000);

    // The next frame reaches the output too, where its digits stand.
    // (In device pixels already.)
    const QRect digits =
        m_program->displayWindow().paintedRect(cellId(0)) | m_program->displayWindow().paintedRect(cellId(5));
    QVERIFY(!digits.isEmpty());
    QVERIFY(sendFrame("987654"));
    QTRY_COMPARE(m_program->session().board[cellId(0)].caption, QStringLiteral("9"));
    QImage next;
    QTRY_VERIFY_WITH_TIMEOUT(
        (next = outputPicture()).size() == outputPixels && differing(next, windowPicture()) == 0, 10000);
    QVERIFY(differing(shown.copy(digits), next.copy(digits)) > 0);
}

void TestWaylandDisplay::sharpAtTheOutputsScale()
{
    QScreen *output = QGuiApplication::primaryScreen();
    if (output->devicePixelRatio() < 2)
        QSKIP("the output is not scaled");
    showDisplay();
    QVERIFY(sendFrame("888888"));
    QTRY_COMPARE(m_program->session().board[cellId(5)].caption, QStringLiteral("8"));
    // Until the window has taken the frame (it paints after the handler).
    QTRY_VERIFY(!m_program->displayWindow().paintedRect(cellId(5)).isEmpty());
    // (In device pixels already.)
    const QRect digits =
        m_program->displayWindow().paintedRect(cellId(0)) | m_program->displayWindow().paintedRect(cellId(5));
    QImage shown;
    QTRY_VERIFY_WITH_TIMEOUT(!(shown = outputPicture()).isNull() &&
                                 shown.size() == (QSizeF(output->size()) * 2).toSize() &&
                                 differing(shown, windowPicture()) == 0,
                             10000);
    // The digits' edges at the output's own resolution: a doubled picture
    // has every 2 x 2 block of one colour.
    QVERIFY2(unevenBlocks(shown, digits) > 50, qPrintable(QStringLiteral("%1 uneven blocks of %2 x %3")
                                                              .arg(unevenBlocks(shown, digits))
                                                              .arg(digits.width())
                                                              .arg(digits.height())));
}

void TestWaylandDisplay::staysAwakeWhileShown()
{
    const int idleSeconds = qEnvironmentVariableIntValue("OXEL_WESTON_IDLE_TIME");
    if (idleSeconds <= 0)
        QSKIP("the compositor does not idle soon: a run of its own checks this");
    showDisplay();
    WaylandIdleInhibitor probe([this] { return m_program->displayWindow().windowHandle(); });
    if (!probe.available())
        QSKIP("the compositor has no idle inhibition (zwp_idle_inhibit_manager_v1: Debian's weston 10 and 14 "
              "offer none, sway does)");

    // Frames arrive, nobody touches the compositor: well past its idle time
    // the output still shows the display.
    QElapsedTimer shown;
    shown.start();
    int frame = 0;
    while (shown.elapsed() < (idleSeconds + 3) * 1000) {
        QVERIFY(sendFrame(QByteArray::number(100000 + frame++)));
        QTest::qWait(250);
    }
    QTRY_COMPARE(m_program->session().board[cellId(5)].caption, QString::number((frame - 1) % 10));
    QImage awake;
    QTRY_VERIFY_WITH_TIMEOUT(!(awake = outputPicture()).isNull() && differing(awake, windowPicture()) == 0,
                             10000);

    // Hidden, the display lets the compositor idle: the output is blanked
    // and goes to sleep, which is what the inhibition held off.
    m_program->session().board.setVisible(windowId(), false);
    QTRY_VERIFY(!m_program->displayWindow().isVisible());
    QTest::qWait((idleSeconds + 3) * 1000);
    QVERIFY(outputPicture(3000).isNull());
}

void TestWaylandDisplay::hidesOnEsc()
{
    showDisplay();
    QImage shown;
    QTRY_VERIFY_WITH_TIMEOUT(!(shown = outputPicture()).isNull() && differing(shown, windowPicture()) == 0,
                             10000);

    QTest::keyClick(&m_program->displayWindow(), Qt::Key_Escape);
    QVERIFY(!m_program->session().board[windowId()].visible);
    QTRY_VERIFY(!m_program->displayWindow().isVisible());
    QVERIFY(!m_program->keepAwake().blocking());
    // The output shows the desktop again.
    QImage after;
    QTRY_VERIFY_WITH_TIMEOUT(!(after = outputPicture()).isNull() && differing(after, shown) > after.width(),
                             10000);
}

int main(int argc, char *argv[])
{
    QString home;
    return oxel::testing::runInOwnHome<TestWaylandDisplay>(argc, argv, home);
}

#include "tst_waylanddisplay.moc"
