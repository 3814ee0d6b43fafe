#include "board/displaywindow.h"
#include "link/framedecoder.h"
#include "link/lamp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace oxel;

namespace {

const Rgb Screen{10, 20, 30};
const Rgb Panel{200, 100, 0};
const Rgb Digit{250, 250, 0};
const Rgb CaptionFore{0, 0, 250};
const Rgb CaptionBack{0, 200, 200};
const Rgb FooterBack{90, 0, 90};

QColor q(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

// A small layout at 15 twips a pixel: line 1 in a 140 x 80 pixel panel at
// (100, 100), cells 20 (characters) and 6 (separators) pixels wide packed
// flush right; a caption label above it and a footer below.
void compose(Board &board)
{
    board.clearTexts();
    board.setBackColor(windowId(), Screen);
    board.setBackColor(panelId(0), Panel);
    board.setLeft(panelId(0), 1500);
    board.setTop(panelId(0), 1500);
    board.setWidth(panelId(0), 2100);
    board.setHeight(panelId(0), 1200);
    for (int k = 1; k < Board::Lines; ++k)
        board.setVisible(panelId(k), false);
    for (int i = 0; i < Board::Cells; ++i) {
        for (const ElementId id : {cellId(i), separatorId(i)}) {
            board.setForeColor(id, Digit);
            board.setFontSize(id, 14);
            board.setHeight(id, 975);
        }
        board.setWidth(cellId(i), 300);
        board.setWidth(separatorId(i), 90);
        board.setLeft(cellId(i), 300 * (i % 6 + 1));
        board.setLeft(separatorId(i), 300 * (i % 6 + 1) + 210);
    }
    board.setCaption(captionId(0), QStringLiteral("Lauf"));
    board.setForeColor(captionId(0), CaptionFore);
    board.setBackColor(captionId(0), CaptionBack);
    board.setFontSize(captionId(0), 10);
    board.setLeft(captionId(0), 1500);
    board.setTop(captionId(0), 600);
    board.setWidth(captionId(0), 2100);
    board.setHeight(captionId(0), 600);
    for (int k = 1; k < Board::Captions; ++k)
        board.setVisible(captionId(k), false);
    board.setBackColor(footerId(), FooterBack);
    board.setFontSize(footerId(), 10);
    board.setLeft(footerId(), 1500);
    board.setTop(footerId(), 3000);
    board.setWidth(footerId(), 3000);
    board.setHeight(footerId(), 450);
}

// Line 2 in a panel that reaches the window's bottom right corner, with a
// digit in every cell: a window painted in the wrong pixels misses it.
void composeAcross(Board &board)
{
    compose(board);
    const Element &window = board[windowId()];
    board.setVisible(panelId(1), true);
    board.setBackColor(panelId(1), CaptionBack);
    board.setLeft(panelId(1), window.width / 2);
    board.setTop(panelId(1), window.height / 2);
    board.setWidth(panelId(1), window.width - window.width / 2);
    board.setHeight(panelId(1), window.height - window.height / 2);
    for (int i = 6; i < 12; ++i) {
        board.setFontSize(cellId(i), 40);
        board.setWidth(cellId(i), 900);
        board.setHeight(cellId(i), 1500);
        board.setLeft(cellId(i), 900 * (i - 6));
        board.setTop(cellId(i), 300);
        board.setCaption(cellId(i), QString::number(i - 3));
    }
    board.setCaption(cellId(2), QStringLiteral("8"));
}

// The board painted onto an image of `size` device pixels at `ratio`, its
// texts measured as on `window`.
QImage boardAt(const Board &board, QSize size, qreal ratio, const QWidget &window)
{
    QImage image(size, QImage::Format_RGB32);
    TextImageCache texts;
    const BoardPainter painter(board, texts);
    const BoardPainter::Canvas canvas{&window, image.rect(), window.screen(), ratio};
    QPainter p(&image);
    painter.paint(p, QRegion(image.rect()), painter.paintings(canvas), canvas);
    return image;
}

// Pixels whose colour differs from the other picture's by more than
// `tolerance` in a channel.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb r = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(r)) > tolerance || std::abs(qGreen(p) - qGreen(r)) > tolerance ||
                 std::abs(qBlue(p) - qBlue(r)) > tolerance;
        }
    }
    return n;
}

// Equal but for what a 16-bit server leaves of each channel.
bool nearly(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
}

// Pixels of the colour inside the rectangle.
int count(const QImage &image, const QRect &r, Rgb colour)
{
    const QRgb wanted = q(colour).rgb();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == wanted;
    return n;
}

// Shows the display window as the composer does, and waits until the window
// system has it on the screen.
bool showAndWait(Board &board, DisplayWindow &form)
{
    board.setVisible(windowId(), true);
    form.flushChanges();
    return QTest::qWaitForWindowExposed(&form);
}

// Records the regions painted while a window is shown.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace

class TestDisplayWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A request the X server refuses only shows as a warning of Qt's.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("XCB error"))); }

    void loadStepTakesTheScreenSize()
    {
        Board board;
        DisplayWindow form(board);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QCOMPARE(board[windowId()].left, 0);
        QCOMPARE(board[windowId()].top, 0);
        QCOMPARE(board[windowId()].width, screen.width() * 15);
        QCOMPARE(board[windowId()].height, screen.height() * 15);
        QCOMPARE(form.size(), screen);
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        const QImage pointer = form.cursor().pixmap().toImage();
        QCOMPARE(pointer.size(), QSize(32, 32));
        QCOMPARE(count(pointer.convertToFormat(QImage::Format_ARGB32), pointer.rect(), Rgb{}), 0);
    }

    void paintsTheBoard()
    {
        Board board;
        compose(board);
        board.setCaption(cellId(2), QStringLiteral("8"));
        // Pushed past the panel's left edge: clipped by the panel.
        board.setLeft(cellId(0), -150);
        board.setCaption(cellId(0), QStringLiteral("8"));
        DisplayWindow form(board);
        const QImage image = form.grab().toImage();

        QCOMPARE(image.pixelColor(5, 5), q(Screen));
        QCOMPARE(image.pixelColor(235, 170), q(Panel)); // panel, below the cells
        QCOMPARE(image.pixelColor(100, 79), q(CaptionBack));
        QCOMPARE(image.pixelColor(101, 228), q(FooterBack));
        QVERIFY(count(image, QRect(100, 40, 140, 40), CaptionFore) > 0);

        const QRect cell2 = form.elementRect(cellId(2));
        QCOMPARE(cell2, QRect(160, 104, 20, 65));
        QVERIFY(count(image, cell2, Digit) > 0);
        QVERIFY(cell2.contains(form.paintedRect(cellId(2))));
        // Nothing drawn in the digit colour outside the cells that hold one,
        // and nothing of the clipped cell outside its panel.
        QCOMPARE(count(image, QRect(0, 0, 100, 300), Digit), 0);
        QCOMPARE(count(image, QRect(180, 100, 60, 80), Digit), 0);
        QVERIFY(count(image, QRect(100, 100, 10, 80), Digit) > 0);
        QCOMPARE(form.elementRect(cellId(0)), QRect(90, 104, 20, 65));
        QVERIFY(QRect(100, 104, 10, 65).contains(form.paintedRect(cellId(0))));
        // Cells of hidden panels are not painted.
        QVERIFY(form.paintedRect(cellId(6)).isEmpty());
    }

    void separatorDrawnExceptAtOffsetFive_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("offset 0 shows its colon") << 0 << true;
        QTest::newRow("offset 5 never") << 5 << false;
    }

    void separatorDrawnExceptAtOffsetFive()
    {
        QFETCH(int, cell);
        QFETCH(bool, drawn);
        Board board;
        compose(board);
        // Both stand in the free strip at the panel's left edge; offset 5
        // stays there by itself because it is never moved.
        board.setLeft(separatorId(0), 0);
        board.setFontSize(separatorId(cell), 30);
        board.setCaption(separatorId(cell), QStringLiteral(":"));
        DisplayWindow form(board);
        const QImage image = form.grab().toImage();
        QCOMPARE(count(image, QRect(100, 100, 20, 80), Digit) > 0, drawn);
    }

    void repaintsOnlyWhatChanged()
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QSKIP("on X11 a frame's cells are painted without a paint event");
        Board board;
        compose(board);
        board.setCaption(cellId(3), QStringLiteral("7"));
        board.setCaption(cellId(5), QStringLiteral("9"));
        DisplayWindow form(board);
        QVERIFY(showAndWait(board, form));
        PaintRecorder recorder;
        form.installEventFilter(&recorder);

        // A frame's worth of writes: one paint, of what each changed cell
        // covered before and covers now (stretched to the line's height of
        // them), not the band of its line.
        const ElementId changed[] = {cellId(1), separatorId(1), cellId(3)};
        QRegion expected;
        for (const ElementId id : changed)
            expected += form.paintedRect(id);
        board.setCaption(cellId(1), QStringLiteral("4"));
        board.setCaption(separatorId(1), QStringLiteral(":"));
        const QRect before = form.paintedRect(cellId(3));
        board.setLeft(cellId(3), 300 * 4 - 90);
        board.setCaption(cellId(4), QStringLiteral(" ")); // no ink, nothing to paint
        // The window takes the changes once the handler has returned.
        QCOMPARE(form.paintedRect(cellId(3)), before);
        QTRY_VERIFY(recorder.paints > 0);
        QCOMPARE(form.paintedRect(cellId(3)), before.translated(-6, 0));
        for (const ElementId id : changed)
            expected += form.paintedRect(id);
        QCOMPARE(recorder.paints, 1);
        QVERIFY((expected - recorder.painted).isEmpty());
        QVERIFY((recorder.painted - expected.boundingRect()).isEmpty());
        // The empty cell between the changed ones is left alone.
        const QRect ink1 = form.paintedRect(cellId(1)) | form.paintedRect(separatorId(1));
        const QRect gap(QPoint(ink1.right() + 1, ink1.top()), QPoint(before.left() - 7, ink1.bottom()));
        QVERIFY(!gap.isEmpty());
        QVERIFY(!recorder.painted.intersects(gap));
        QVERIFY(!recorder.painted.intersects(form.paintedRect(cellId(5))));

        // A hidden panel takes its cells off the screen in the same repaint.
        recorder.painted = QRegion();
        board.setVisible(panelId(0), false);
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QVERIFY((QRegion(QRect(100, 100, 140, 80)) - recorder.painted).isEmpty());
        QVERIFY(form.paintedRect(cellId(1)).isEmpty());
    }

    void partialRepaintEqualsFullRepaint()
    {
        Board board;
        compose(board);
        DisplayWindow form(board);
        QVERIFY(showAndWait(board, form));
        QScreen *screen = form.screen();
        // The window's own pixels: at a ratio like 1.5 its logical size
        // rounds to one column more than the screen has.
        const QRect pixels(QPoint(), screen->grabWindow(0).size());

        // Frames that change digits and separators and slide cells by a few
        // pixels, so texts come to overlap and part again while only the
        // changed band of the line is repainted; now and then a colour
        // changes (the screen's repaints the whole window) or the panel
        // hides and shows again.
        const QString texts[] = {QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("8"),
                                 QStringLiteral(":"), QStringLiteral("."), QString()};
        const Rgb colours[] = {Screen, Panel, Digit, CaptionBack, FooterBack};
        std::minstd_rand random(7);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        for (int step = 0; step < 160; ++step) {
            for (int writes = 1 + pick(3); writes > 0; --writes) {
                const int i = pick(6);
                const ElementId id = pick(2) ? cellId(i) : separatorId(i);
                board.setCaption(id, texts[pick(6)]);
                board.setLeft(id, 300 * (i + 1) + (id.kind == ElementKind::Separator ? 210 : 0) +
                                      15 * (pick(9) - 4));
            }
            switch (pick(12)) {
            case 0: board.setBackColor(windowId(), colours[pick(5)]); break;
            case 1: board.setBackColor(panelId(0), colours[pick(5)]); break;
            case 2: board.setForeColor(cellId(pick(6)), colours[pick(5)]); break;
            case 3: board.setBackColor(captionId(0), colours[pick(5)]); break;
            case 4: board.setVisible(panelId(0), !board[panelId(0)].visible); break;
            default: break;
            }
            form.flushChanges();
            QCoreApplication::processEvents();
            const QImage partial =
                screen->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage full = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(partial.size(), full.size());
            if (partial.copy(pixels) != full.copy(pixels))
                QFAIL(qPrintable(QStringLiteral("step %1: the partial repaint differs").arg(step)));
        }
    }

    // On X11 the window is painted with the server's own requests where its
    // pixels are 24-bit true colour, and through Qt's backing store on any
    // other server (16-bit, say); either way it shows the board.
    void paintsWithTheServersRequestsWherePixelsAllow()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("only the X11 window is painted by the server");
        Board board;
        compose(board);
        DisplayWindow form(board);
        QVERIFY(showAndWait(board, form));
        const bool trueColour = form.screen()->depth() >= 24;
        QTRY_COMPARE(form.testAttribute(Qt::WA_PaintOnScreen), trueColour);
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
                   std::abs(a.blue() - b.blue()) < 8;
        };
        auto shown = [&](QPoint at) {
            return form.screen()->grabWindow(form.winId()).toImage().pixelColor(at);
        };
        QTRY_VERIFY(near(shown({5, 5}), q(Screen)));
        QVERIFY(near(shown({235, 170}), q(Panel)));
        board.setBackColor(panelId(0), FooterBack);
        form.flushChanges();
        QTRY_VERIFY(near(shown({235, 170}), q(FooterBack)));
    }

    // At any device pixel ratio (QT_SCALE_FACTOR, or Xft.dpi as a desktop at
    // 200 % sets it) the window shows the whole board in the screen's own
    // pixels, sharp: what the screen shows equals the board painted at that
    // ratio onto an image of the window's size in device pixels. The suite
    // runs this at 1, 1.5 and 2 with the server's requests, with Qt's backing
    // store on a 16-bit server and on the offscreen platform.
    void showsTheWholeBoardInDevicePixels()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("reads the window back from the X server");
        Board board;
        DisplayWindow form(board);
        composeAcross(board);
        QVERIFY(showAndWait(board, form));
        const qreal ratio = form.devicePixelRatioF();
        qInfo() << "device pixel ratio" << ratio << "on" << form.screen()->depth() << "bits";
        // Until the window covers the screen, all of its device pixels.
        const QSize pixels = form.screen()->grabWindow(0).size();
        auto onScreen = [&] {
            return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        QTRY_VERIFY(QRect(QPoint(), onScreen().size()).contains(QRect(QPoint(), pixels)));
        QCoreApplication::processEvents();
        const QImage shown = onScreen().copy(QRect(QPoint(), pixels));

        // On the server's requests what a painter paints at that ratio,
        // pixel for pixel.
        if (form.testAttribute(Qt::WA_PaintOnScreen))
            QCOMPARE(
                differingPixels(
                    shown, form.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(shown.rect()), 0),
                0);
        // The board painted onto a picture of the screen's own pixels: the
        // same, but for a few levels where text edges are blended (and what
        // a 16-bit server leaves of each channel).
        const QImage expected = boardAt(board, shown.size(), ratio, form);
        const int off = differingPixels(shown, expected, 24);
        if (off > 0) {
            shown.save(QDir::temp().filePath(QStringLiteral("displaywindow-shown.png")));
            expected.save(QDir::temp().filePath(QStringLiteral("displaywindow-expected.png")));
        }
        QCOMPARE(off, 0);
        if (ratio != 1) {
            // Sharp: not the board painted at its logical size and blown up.
            const QImage logical = boardAt(board, form.size(), 1, form);
            const QImage doubled =
                logical.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QVERIFY(differingPixels(shown, doubled, 24) > 500);
        }
    }

    // The board changes byte by byte; the window shows whole frames. A
    // frame whose bytes come in several reads, with the event loop running
    // between them, is not on the screen until its end byte, and then all
    // of it is; a read that ends one frame and starts the next shows the
    // one that ended.
    void showsWholeFrames()
    {
        Board board;
        Lamp lamp;
        FrameDecoder decoder(board, lamp);
        DisplayWindow form(board, [&decoder] { return decoder.lastByteOfOpenFrame(); });
        compose(board);
        QVERIFY(showAndWait(board, form));
        const QRect line = form.elementRect(panelId(0));
        // What the screen shows of line 1 after a turn of the event loop.
        auto shownLine = [&] {
            QCoreApplication::processEvents();
            return form.screen()
                ->grabWindow(form.winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32)
                .copy(line);
        };
        // Line 1 with these digits, as it must look.
        auto lineWith = [&](const QString &digits) {
            Board expected;
            expected.copyElements(board, Board::ChangeSet().set());
            for (int i = 0; i < Board::CellsPerLine; ++i)
                expected.setCaption(cellId(i), digits.mid(i, 1));
            return boardAt(expected, form.grab().size(), form.devicePixelRatioF(), form).copy(line);
        };
        // Bytes stamped as a busy line brings them, never quiet for long:
        // how long the checks between the reads take does not matter.
        const auto busy = FrameDecoder::Clock::now() + std::chrono::seconds(30);
        auto read = [&](const QByteArray &bytes) {
            for (const char b : bytes)
                decoder.handleByte(quint8(b), busy);
        };

        read("\x02"
             "123456\x03");
        QTRY_COMPARE(differingPixels(shownLine(), lineWith(QStringLiteral("123456")), 24), 0);
        const QImage first = shownLine();
        for (const QByteArray &part : {QByteArray("\x02"
                                                  "98"),
                                       QByteArray("76"), QByteArray("5")}) {
            read(part);
            if (shownLine() != first)
                QFAIL(qPrintable(
                    QStringLiteral("shown before the end of its frame: %1").arg(part.right(2).constData())));
        }
        QCOMPARE(board[cellId(4)].caption, QStringLiteral("5")); // the board itself follows every byte
        read("4\x03"
             "\x02"
             "11");
        QTRY_COMPARE(differingPixels(shownLine(), lineWith(QStringLiteral("987654")), 24), 0);
        QCOMPARE(board[cellId(0)].caption, QStringLiteral("1"));
        for (int turn = 0; turn < 5; ++turn)
            QCOMPARE(differingPixels(shownLine(), lineWith(QStringLiteral("987654")), 24), 0);
    }

    // Changes outside a frame (the operator's colours, a composition) are
    // shown once their handler has returned, at the next turns of the event
    // loop, without waiting for a timer; a frame whose line goes quiet in the
    // middle of it shows what it brought one refresh after its last byte.
    void showsChangesOutsideAFrameAtOnce()
    {
        Board board;
        Lamp lamp;
        FrameDecoder decoder(board, lamp);
        DisplayWindow form(board, [&decoder] { return decoder.lastByteOfOpenFrame(); });
        compose(board);
        QVERIFY(showAndWait(board, form));
        const QPoint panel = form.elementRect(panelId(0)).bottomRight() - QPoint(2, 2);
        auto shown = [&](QPoint at) {
            return form.screen()->grabWindow(form.winId()).toImage().pixelColor(at);
        };
        QTRY_VERIFY(nearly(shown(panel), q(Panel)));

        board.setBackColor(panelId(0), FooterBack);
        QVERIFY(nearly(shown(panel), q(Panel))); // not inside the handler
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(nearly(shown(panel), q(FooterBack)));

        // A frame cut short: its digit comes up one refresh after its last byte.
        const QRect cell0 = form.elementRect(cellId(0));
        auto digitShown = [&] {
            const QImage image = form.screen()->grabWindow(form.winId()).toImage();
            for (int y = cell0.top(); y <= cell0.bottom(); ++y)
                for (int x = cell0.left(); x <= cell0.right(); ++x)
                    if (nearly(image.pixelColor(x, y), q(Digit)))
                        return true;
            return false;
        };
        QVERIFY(!digitShown());
        QElapsedTimer sinceLastByte;
        sinceLastByte.start();
        decoder.handleByte(2);
        decoder.handleByte('8');
        QCoreApplication::processEvents();
        const bool early = digitShown();
        // (Unless the machine stalled this test for a refresh.)
        if (sinceLastByte.elapsed() < DisplayWindow::RefreshMs)
            QVERIFY(!early);
        QTRY_VERIFY(digitShown());
        QVERIFY(decoder.inFrame());
    }

    void keysHideTheWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hides");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("q") << int(Qt::Key_Q) << none << QStringLiteral("q") << true;
        QTest::newRow("c") << int(Qt::Key_C) << none << QStringLiteral("c") << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << QStringLiteral("\x1b") << true;
        QTest::newRow("Esc without text") << int(Qt::Key_Escape) << none << QString() << true;
        QTest::newRow("Ctrl+[ types Esc")
            << int(Qt::Key_BracketLeft) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << QStringLiteral("\x1b") << true;
        QTest::newRow("Shift+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                   << QStringLiteral("\x1b") << true;
        QTest::newRow("Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                           << QStringLiteral("Q") << false;
        QTest::newRow("C") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                           << QStringLiteral("C") << false;
        QTest::newRow("x") << int(Qt::Key_X) << none << QStringLiteral("x") << false;
        QTest::newRow("Alt+q") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::AltModifier)
                               << QStringLiteral("q") << false;
        QTest::newRow("Ctrl+c") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << QStringLiteral("c") << false;
        QTest::newRow("Ctrl+c as typed") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                         << QStringLiteral("\x03") << false;
        QTest::newRow("logo+c") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::MetaModifier)
                                << QStringLiteral("c") << false;
        QTest::newRow("Alt+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier)
                                 << QStringLiteral("\x1b") << false;
        QTest::newRow("Ctrl+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                  << QStringLiteral("\x1b") << false;
        QTest::newRow("Alt+Ctrl+[") << int(Qt::Key_BracketLeft)
                                    << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
                                    << QStringLiteral("\x1b") << false;
    }

    void keysHideTheWindow()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QString, text);
        QFETCH(bool, hides);
        Board board;
        DisplayWindow form(board);
        QVERIFY(!form.isVisible());
        board.setVisible(windowId(), true);
        QTRY_VERIFY(form.isVisible()); // follows the board on its own
        QVERIFY(form.isFullScreen());

        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&form, &press);
        QCOMPARE(board[windowId()].visible, !hides);
        QCOMPARE(form.isVisible(), !hides);
    }

    void closedByTheWindowSystemCountsAsHidden()
    {
        Board board;
        DisplayWindow form(board);
        board.setVisible(windowId(), true);
        form.flushChanges();
        form.close();
        QVERIFY(!board[windowId()].visible);
        board.setVisible(windowId(), true);
        form.flushChanges();
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(TestDisplayWindow)
#include "tst_displaywindow.moc"
