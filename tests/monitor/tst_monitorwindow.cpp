#include "board/displaywindow.h"
#include "monitor/monitormenu.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QtMath>

using namespace oxel;

namespace {

const Rgb Screen{10, 20, 90};
const Rgb Panel{200, 100, 0};
const Rgb Digit{250, 250, 0};
const Rgb CaptionBack{0, 200, 200};

// One line of six large digits in a panel across most of the screen, a
// caption label above it and the footer below, at 15 twips a pixel.
void compose(Board &board)
{
    board.clearTexts();
    board.setBackColor(windowId(), Screen);
    board.setBackColor(panelId(0), Panel);
    board.setLeft(panelId(0), 900);
    board.setTop(panelId(0), 2700);
    board.setWidth(panelId(0), 13500);
    board.setHeight(panelId(0), 3600);
    for (int k = 1; k < Board::Lines; ++k)
        board.setVisible(panelId(k), false);
    for (int i = 0; i < Board::CellsPerLine; ++i) {
        board.setForeColor(cellId(i), Digit);
        board.setFontSize(cellId(i), 110);
        board.setWidth(cellId(i), 2250);
        board.setHeight(cellId(i), 3400);
        board.setLeft(cellId(i), 2250 * i);
    }
    board.setCaption(captionId(0), QStringLiteral("Lauf 3"));
    board.setBackColor(captionId(0), CaptionBack);
    board.setFontSize(captionId(0), 30);
    board.setLeft(captionId(0), 900);
    board.setTop(captionId(0), 900);
    board.setWidth(captionId(0), 13500);
    board.setHeight(captionId(0), 1200);
    for (int k = 1; k < Board::Captions; ++k)
        board.setVisible(captionId(k), false);
    board.setFontSize(footerId(), 20);
    board.setLeft(footerId(), 900);
    board.setTop(footerId(), 9000);
    board.setWidth(footerId(), 13500);
    board.setHeight(footerId(), 900);
}

void showFrame(Board &board, const QString &digits)
{
    for (int i = 0; i < Board::CellsPerLine; ++i)
        board.setCaption(cellId(i), digits.mid(i, 1));
    board.frameCompleted();
}

// The largest difference of one colour channel between blocks of 16 x 16
// pixels: the same picture painted at another size differs at the edges of
// its texts by a pixel, which blocks average out; another digit does not.
int blockDifference(const QImage &a, const QImage &b)
{
    const QSize blocks = a.size() / 16;
    const QImage x = a.convertToFormat(QImage::Format_RGB32)
                         .scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32)
                         .scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int j = 0; j < blocks.height(); ++j) {
        for (int i = 0; i < blocks.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// What the monitor window shows of the board, read back from the X server.
QImage shownPicture(MonitorWindow &monitor)
{
    return monitor.screen()->grabWindow(monitor.winId()).toImage().copy(monitor.pictureRect());
}

} // namespace

class TestMonitorWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mirrorsTheDisplay_data()
    {
        QTest::addColumn<bool>("displayShown");
        QTest::newRow("display shown") << true;
        QTest::newRow("display hidden") << false;
    }

    void mirrorsTheDisplay()
    {
        QFETCH(bool, displayShown);
        Board board;
        DisplayWindow display(board);
        compose(board);
        board.setVisible(windowId(), displayShown);
        display.flushChanges();
        MonitorWindow monitor(board);
        monitor.resize(520, 440);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        // The display's shape, as wide as the window.
        QTRY_COMPARE(monitor.picture().width(), 520);
        QCOMPARE(monitor.picture().height(), 520 * display.height() / display.width());

        QImage before;
        for (const QString &digits :
             {QStringLiteral("123456"), QStringLiteral("888888"), QStringLiteral(" 1 1 1")}) {
            showFrame(board, digits);
            const QImage expected = display.grab().toImage().scaled(
                monitor.picture().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QTRY_VERIFY2(blockDifference(shownPicture(monitor), expected) <= 40,
                         qPrintable(QStringLiteral("%1: off by %2")
                                        .arg(digits)
                                        .arg(blockDifference(shownPicture(monitor), expected))));
            // The comparison sees a frame the monitor missed.
            if (!before.isNull())
                QVERIFY(blockDifference(before, expected) > 80);
            before = shownPicture(monitor);
        }
        // In the display's colours.
        const QImage shown = shownPicture(monitor);
        QCOMPARE(shown.pixelColor(2, 2), QColor(Screen.red, Screen.green, Screen.blue));
        QCOMPARE(display.isVisible(), displayShown);
    }

    // At any device pixel ratio the picture is painted in the screen's own
    // pixels and shown pixel for pixel, not blown up from a smaller one. The
    // suite runs this at 1, 1.5 and 2.
    void showsItsPictureInDevicePixels()
    {
        Board board;
        DisplayWindow display(board);
        compose(board);
        showFrame(board, QStringLiteral("123456"));
        MonitorWindow monitor(board);
        monitor.resize(300, 240);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        const qreal ratio = monitor.devicePixelRatioF();
        QTRY_VERIFY(!monitor.picture().isNull());
        const QRect logical = monitor.pictureRect();
        // As many pixels as the screen has there.
        QVERIFY(std::abs(monitor.picture().width() - logical.width() * ratio) <= ratio);
        QVERIFY(std::abs(monitor.picture().height() - logical.height() * ratio) <= ratio);
        const QImage picture = monitor.picture().convertToFormat(QImage::Format_RGB32);
        // Somewhere in the device pixels that the logical rectangle covers.
        auto shownAsIs = [&] {
            const QImage window = monitor.screen()->grabWindow(monitor.winId()).toImage();
            const QPoint first(qFloor(logical.left() * ratio), qFloor(logical.top() * ratio));
            for (int dy = 0; dy <= qCeil(ratio); ++dy) {
                for (int dx = 0; dx <= qCeil(ratio); ++dx) {
                    QImage part = window.copy(QRect(first + QPoint(dx, dy), picture.size()))
                                      .convertToFormat(QImage::Format_RGB32);
                    part.setDevicePixelRatio(1);
                    if (part == picture)
                        return true;
                }
            }
            return false;
        };
        QTRY_VERIFY(shownAsIs());
    }

    void ageOfTheLastFrameGrowsWhileNothingArrives()
    {
        Board board;
        MonitorWindow monitor(board);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        QCOMPARE(monitor.ageText(), QStringLiteral("Noch kein Bild empfangen"));
        board.frameCompleted();
        QTRY_COMPARE(monitor.ageText(), QStringLiteral("Letztes Bild vor 0 s"));
        // Grows while nothing arrives; a busy machine may skip a second.
        const auto grown = [&] {
            const QString text = monitor.ageText();
            return text.startsWith(QStringLiteral("Letztes Bild vor ")) &&
                   text != QStringLiteral("Letztes Bild vor 0 s") &&
                   text != QStringLiteral("Letztes Bild vor 1 s");
        };
        QTRY_VERIFY_WITH_TIMEOUT(grown(), 10000);
        // A frame that changes nothing still tells the device is alive.
        board.frameCompleted();
        QTRY_COMPARE(monitor.ageText(), QStringLiteral("Letztes Bild vor 0 s"));
    }

    void menuEntryOpensOneWindow()
    {
        Board board;
        QWidget owner;
        QMenu menu(QStringLiteral("Anzeige"));
        MonitorMenu entry(menu, board, owner);
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions().front()->text(), QStringLiteral("Monitorfenster…"));
        QVERIFY(!entry.window().isVisible());
        entry.action()->trigger();
        QVERIFY(entry.window().isVisible());
        QVERIFY(entry.window().isWindow());
        entry.action()->trigger();
        QCOMPARE(owner.findChildren<MonitorWindow *>().size(), 1);
        // Closed by the operator, the entry opens it again.
        entry.window().close();
        QVERIFY(!entry.window().isVisible());
        entry.action()->trigger();
        QVERIFY(entry.window().isVisible());
    }
};

QTEST_MAIN(TestMonitorWindow)
#include "tst_monitorwindow.moc"
