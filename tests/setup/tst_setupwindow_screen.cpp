// The setup window as the program starts it, on a real X server: one
// screenshot of the whole window (kept as setup-window.png in the test's
// folder) and a few of its pixels.

#include "program.h"

#include "platform/gui/twips.h"
#include "setup/setupframe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace oxel;

namespace {

QRgb pixelAt(const QImage &image, QPoint at)
{
    return image.pixel(at) & 0xFFFFFF;
}

bool holdsColour(const QImage &image, const QRect &area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixelAt(image, {x, y}) == colour)
                return true;
    return false;
}

} // namespace

class TestSetupWindowScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheFactorySetup();
    void screenshotOfTheWholeWindow();
};

// A first start, with nothing stored: the factory setup, no port opened,
// the display window hidden; closing the setup window takes the display
// window with it.
void TestSetupWindowScreen::startsWithTheFactorySetup()
{
    Program program;
    Session &session = program.session();
    QVERIFY(!session.board[windowId()].visible);
    QVERIFY(!program.displayWindow().isVisible());
    QCOMPARE(session.link.portIndex(), 0);
    QCOMPARE(session.layouts.layoutIndex(), 0);
    QCOMPARE(session.layouts.captionTexts()[0], QStringLiteral("Laufzeit:"));
    QCOMPARE(session.layouts.captionTexts()[13], QStringLiteral("1. Vorlauf"));
    const Rgb factory[] = {{255, 255, 0}, {0, 0, 0}, {200, 200, 0}, {50, 50, 0}, {0, 0, 0}};
    for (const ColourGroup g : AllColourGroups)
        QCOMPARE(session.colours.colour(g), factory[groupIndex(g)]);
    // Every group was painted, also those whose values equal the sliders' start.
    QCOMPARE(session.colours.valueLabel(ColourGroup::DigitsBack, 0), QStringLiteral("R:0"));
    QCOMPARE(session.board[windowId()].backColor, (Rgb{0, 0, 0}));
    QCOMPARE(session.board[cellId(0)].caption, QString());

    program.show();
    auto *box = program.setupWindow().findChild<QLineEdit *>(QStringLiteral("Text1_0"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Laufzeit:"));
    // Sliders and value labels show the setup from the first paint on.
    QCOMPARE(program.setupWindow().findChild<QSlider *>(QStringLiteral("Sli3_0"))->value(), 200);
    QCOMPARE(program.setupWindow().findChild<QLabel *>(QStringLiteral("Label4_1"))->text(),
             QStringLiteral("G:200"));

    session.board.setVisible(windowId(), true);
    QTRY_VERIFY(program.displayWindow().isVisible());
    program.setupWindow().close();
    QVERIFY(!program.displayWindow().isVisible());
}

void TestSetupWindowScreen::screenshotOfTheWholeWindow()
{
    Program program;
    SetupWindow &window = program.setupWindow();
    program.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), twipsToPixels(10500));

    // Data keeps coming in: every byte relights the lamp before timer can
    // turn it grey.
    QTimer bytes;
    connect(&bytes, &QTimer::timeout, &program, [&] { program.session().lamp.light(Lamp::Green); });
    bytes.start(10);

    const QWidget *led = window.findChild<QWidget *>(QStringLiteral("Led"));
    QVERIFY(led);
    const QPoint ledCentre = led->mapTo(&window, led->rect().center());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = window.screen()->grabWindow(window.winId()).toImage(), pixelAt(shot, ledCentre) == 0x00FF00),
        5000);
    bytes.stop();
    QCOMPARE(shot.size(), window.size() * window.devicePixelRatio());
    QVERIFY(shot.save(QStringLiteral("setup-window.png")));

    // The window's grey shows around the frames and between them.
    QCOMPARE(pixelAt(shot, {1, 1}), QRgb(0x808080));
    QCOMPARE(pixelAt(shot, {twipsToPixels(7830), twipsToPixels(3000)}), QRgb(0x808080));

    // The frame captions are yellow, on grey.
    const auto *layoutFrame = window.findChild<SetupFrame *>(QStringLiteral("Frame1"));
    QVERIFY(layoutFrame);
    const QFontMetrics metrics(layoutFrame->font());
    const QRect caption(layoutFrame->mapTo(&window, QPoint(8, 0)),
                        QSize(metrics.horizontalAdvance(layoutFrame->caption()), metrics.height()));
    QVERIFY(holdsColour(shot, caption, 0xFFFF00));

    // The lamp is a circle: its corner stays window grey.
    QCOMPARE(pixelAt(shot, led->mapTo(&window, QPoint(0, 0))), QRgb(0x808080));

    // The port list is one flat light yellow inside its frame, top to
    // bottom (a style's gradient would shade it), left of its text and all
    // along its top and bottom.
    const QWidget *combo1 = window.findChild<QWidget *>(QStringLiteral("Combo1"));
    QVERIFY(combo1);
    const QRect field(combo1->mapTo(&window, QPoint(0, 0)), combo1->size());
    for (int y = field.top() + 1; y < field.bottom(); ++y) {
        for (const int x : {field.left() + 1, field.left() + 2})
            QCOMPARE(pixelAt(shot, {x, y}), QRgb(0xFFFFC0));
    }
    for (int x = field.left() + 1; x < field.right(); ++x) {
        for (const int y : {field.top() + 1, field.bottom() - 1})
            QCOMPARE(pixelAt(shot, {x, y}), QRgb(0xFFFFC0));
    }
}

int main(int argc, char *argv[])
{
    // The program reads and writes the user's setup: keep it away from the real one.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QApplication app(argc, argv);
    TestSetupWindowScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwindow_screen.moc"
