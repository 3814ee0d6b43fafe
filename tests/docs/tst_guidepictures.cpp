// The pictures of the guides, taken from the real windows on an X server of
// the test's own, so that they show the program as it is: the setup window,
// its menu "Anzeige", the monitor window and the board in a browser. They
// are written into $OXEL_GUIDE_PICTURES (tools/guide-pictures.sh points it
// at docs/pictures), else into the test's folder. A last case checks that
// every picture a guide shows is one that a test makes.

#include "program.h"

#include "support/freeports.h"
#include "support/headlesschromium.h"
#include "support/ownhome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace oxel;

namespace {

QDir pictureFolder()
{
    const QString folder = qEnvironmentVariable("OXEL_GUIDE_PICTURES");
    return QDir(folder.isEmpty() ? QDir::currentPath() : folder);
}

// Start number 17 on line 1, 1:23.45 on line 2, 28.7 on line 3: the
// simulator's demo race as layout 3 shows it.
void sendDemoFrame(Program &program)
{
    const QByteArray frame("\x02"
                           "    17"
                           " \x9f"
                           "12\xef"
                           "345"
                           "   2\xef"
                           "87"
                           "\x03");
    for (const char byte : frame)
        program.session().decoder.handleByte(quint8(byte));
}

// Layout 3 composed for the screen, then the display hidden again: the
// pictures show the setup window and the monitor, not the full screen.
void composeLayout3(Program &program)
{
    Session &s = program.session();
    s.layouts.optionClicked(2);
    s.composer.fullscreenClicked(1, s.layouts.layoutIndex(), s.layouts.captionTexts());
    s.board.setVisible(windowId(), false);
}

bool hasYellow(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFF00)
                return true;
    return false;
}

} // namespace

class TestGuidePictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void setupWindowAndItsMenu();
    void monitorWindow();
    void boardInABrowser();
    void everyPictureOfTheGuidesIsMadeByATest();
};

void TestGuidePictures::initTestCase()
{
    QVERIFY(pictureFolder().mkpath(QStringLiteral(".")));
}

void TestGuidePictures::setupWindowAndItsMenu()
{
    Program program;
    SetupWindow &window = program.setupWindow();
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Data keeps coming in, so the lamp beside "Data:" shows green.
    QTimer bytes;
    connect(&bytes, &QTimer::timeout, &program, [&] { program.session().lamp.light(Lamp::Green); });
    bytes.start(10);
    const QWidget *led = window.findChild<QWidget *>(QStringLiteral("Led"));
    QVERIFY(led);
    const QPoint ledCentre = led->mapTo(&window, led->rect().center());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = window.screen()->grabWindow(window.winId()).toImage(),
                              (shot.pixel(ledCentre) & 0xFFFFFF) == 0x00FF00),
                             5000);
    QVERIFY(shot.save(pictureFolder().filePath(QStringLiteral("setup-window.png"))));

    // The menu "Anzeige" open over the window: the screens and the monitor.
    QMenu *menu = window.menu(QStringLiteral("&Anzeige"));
    QVERIFY(menu);
    menu->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(200);
    const QRect area = window.frameGeometry().united(menu->geometry());
    const QImage desktop =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    QVERIFY(desktop.width() > menu->width());
    QVERIFY(desktop.save(pictureFolder().filePath(QStringLiteral("menu-anzeige.png"))));
    menu->close();
    bytes.stop();
}

void TestGuidePictures::monitorWindow()
{
    Program program;
    program.show();
    composeLayout3(program);
    sendDemoFrame(program);
    MonitorWindow &monitor = program.monitor().window();
    monitor.resize(480, 340);
    program.monitor().open();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    QTRY_COMPARE(monitor.size(), QSize(480, 340));
    QTest::qWait(300);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = monitor.screen()->grabWindow(monitor.winId()).toImage(), hasYellow(shot)), 5000);
    QVERIFY(shot.save(pictureFolder().filePath(QStringLiteral("monitor-window.png"))));
}

void TestGuidePictures::boardInABrowser()
{
    if (testing::HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed");
    const QList<quint16> ports = testing::freePorts(1);
    QVERIFY(!ports.isEmpty());

    Program program;
    program.show();
    composeLayout3(program);
    WebOutput &web = program.webOutput();
    web.setPort(ports.front());
    web.setEnabled(true);
    QTRY_VERIFY(web.listeningPort() == ports.front());
    sendDemoFrame(program);

    testing::HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.error()));
    QVERIFY(browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ports.front())), QSize(1280, 720)));
    QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));
    QTest::qWait(300);
    const QImage shot = browser.screenshot();
    QVERIFY(hasYellow(shot));
    QVERIFY(shot.save(pictureFolder().filePath(QStringLiteral("web-page.png"))));
}

// A picture in a guide that no test makes would age unseen.
void TestGuidePictures::everyPictureOfTheGuidesIsMadeByATest()
{
    const QDir source(QStringLiteral(OXEL_SOURCE_DIR));
    QString tests;
    QDirIterator testFiles(source.filePath(QStringLiteral("tests")), {QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
    while (testFiles.hasNext()) {
        QFile file(testFiles.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        tests += QString::fromUtf8(file.readAll());
    }
    const QRegularExpression picture(QStringLiteral(R"(\]\((?:docs/)?pictures/([\w.-]+\.png)\))"));
    QStringList guides = source.entryList({QStringLiteral("*.md")}, QDir::Files);
    for (QString &g : guides)
        g = source.filePath(g);
    for (const QString &g :
         QDir(source.filePath(QStringLiteral("docs"))).entryList({QStringLiteral("*.md")}, QDir::Files))
        guides += source.filePath(QStringLiteral("docs/") + g);
    QSet<QString> shown;
    for (const QString &guide : guides) {
        QFile file(guide);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &m : picture.globalMatch(text))
            shown.insert(m.captured(1));
    }
    QVERIFY(!shown.isEmpty());
    for (const QString &name : shown) {
        QVERIFY2(QFile::exists(source.filePath(QStringLiteral("docs/pictures/") + name)), qPrintable(name));
        QVERIFY2(tests.contains(QLatin1Char('"') + name + QLatin1Char('"')),
                 qPrintable(name + " is made by no test"));
    }
}

// A first start: nothing stored, nothing of the user's own touched.
int main(int argc, char *argv[])
{
    QString home;
    return testing::runInOwnHome<TestGuidePictures>(argc, argv, home);
}
#include "tst_guidepictures.moc"
