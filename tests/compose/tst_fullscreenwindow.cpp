#include "board/displaywindow.h"
#include "compose/displaycomposer.h"
#include "link/framedecoder.h"
#include "link/lamp.h"
#include "platform/gui/qtmessagebox.h"
#include "platform/gui/qttextmeasurer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace oxel;

// The real display window on a real X server of 1024 x 768: "Fullscreen" in
// layout 4 puts the four panels on the screen where the twips say they are.
class TestFullscreenWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout4ShowsFourPanels();
    void heldTimeShowsItsSeparatorsBesideTheDigits();
};

namespace {

QColor screenPixel(int x, int y)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

void TestFullscreenWindow::layout4ShowsFourPanels()
{
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));

    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    QtTextMeasurer measurer;
    QtMessageBox messageBox;
    DisplayComposer composer(board, measurer, decoder, messageBox);
    DisplayWindow form(board);
    QCOMPARE(board[windowId()].width, 15360);

    // Captions in their own colour, so the panels' top edges can be seen.
    const QColor captionColour(0, 0, 255);
    for (int k = 0; k < Board::Captions; ++k)
        board.setBackColor(captionId(k), {0, 0, 255});
    const QColor panelColour(255, 128, 0);
    const QColor screenColour(128, 0, 0);

    composer.fullscreenClicked(1, 4, CaptionTexts{});
    QTRY_VERIFY(form.isVisible()); // the window follows the board on its own
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Panel
    {
        int left, top;
    };
    // In pixels: twips / 15; every panel 7335 x 2250 twips, 489 x 150 pixels.
    const Panel panels[] = {{17, 207}, {510, 207}, {17, 451}, {510, 451}};
    const int w = 489;
    const int h = 150;
    QTRY_COMPARE(screenPixel(17, 207), panelColour);
    for (const Panel &p : panels) {
        const int right = p.left + w - 1;
        const int bottom = p.top + h - 1;
        QCOMPARE(screenPixel(p.left, p.top), panelColour);
        QCOMPARE(screenPixel(right, p.top), panelColour);
        QCOMPARE(screenPixel(p.left, bottom), panelColour);
        QCOMPARE(screenPixel(right, bottom), panelColour);
        QCOMPARE(screenPixel(p.left + w / 2, p.top + h / 2), panelColour);
        QCOMPARE(screenPixel(p.left - 1, p.top + h / 2), screenColour);
        QCOMPARE(screenPixel(right + 1, p.top + h / 2), screenColour);
        QCOMPARE(screenPixel(p.left + w / 2, bottom + 1), screenColour);
        QCOMPARE(screenPixel(p.left + w / 2, p.top - 1), captionColour);
    }
}

// A device that holds "1:02.50" sends nothing more: the display composed
// afterwards shows the colon and the point in gaps of their own, as a next
// end of frame would, and that frame changes no pixel.
void TestFullscreenWindow::heldTimeShowsItsSeparatorsBesideTheDigits()
{
    Board board;
    Lamp lamp;
    FrameDecoder decoder(board, lamp);
    QtTextMeasurer measurer;
    QtMessageBox messageBox;
    DisplayComposer composer(board, measurer, decoder, messageBox);
    DisplayWindow form(board);
    const quint8 frame[] = {2, ' ', 159, '1', '0', 239, '2', '5', '0', 3};
    const auto send = [&] {
        for (const quint8 b : frame)
            decoder.handleByte(b);
    };
    send();

    composer.fullscreenClicked(1, 0, CaptionTexts{});
    QTRY_VERIFY(form.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect line = form.elementRect(panelId(0));
    QVERIFY(!line.isEmpty());
    const auto onScreen = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(line).convertToFormat(
            QImage::Format_RGB32);
    };
    const auto rendered = [&] {
        return form.grab().toImage().copy(line).convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(onScreen(), rendered());
    const QImage composed = onScreen();

    // Each separator's ink stands clear of the digits on both sides of it.
    const QColor digits(255, 255, 0);
    for (const int i : {1, 3}) {
        const QRect sep = form.paintedRect(separatorId(i));
        QVERIFY(!sep.isEmpty());
        QVERIFY(!sep.intersects(form.paintedRect(cellId(i))));
        QVERIFY(!sep.intersects(form.paintedRect(cellId(i + 1))));
        bool inked = false;
        for (int y = sep.top(); y <= sep.bottom() && !inked; ++y)
            for (int x = sep.left(); x <= sep.right() && !inked; ++x)
                inked = composed.pixelColor(x - line.left(), y - line.top()) == digits;
        QVERIFY2(inked, qPrintable(QStringLiteral("separator %1 not seen").arg(i)));
    }

    send();
    form.flushChanges();
    QTRY_COMPARE(onScreen(), rendered());
    QCOMPARE(onScreen(), composed);
}

QTEST_MAIN(TestFullscreenWindow)
#include "tst_fullscreenwindow.moc"
