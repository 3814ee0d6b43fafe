// The page against the display window, pixel by pixel: in every layout the
// board page in headless chromium, at the display's own size, must show what
// the X server shows of the display window, but for the antialiasing of text
// edges. Both draw the same board in the same look (typeface, stacking,
// clipping): the display from board/displaylook.h, the page from the feed.
// The browser finds no font in place of another but a serif one for every
// generic family, so a page that drops the display's typeface shows it.

#include "board/displaywindow.h"
#include "framenotation.h"
#include "platform/core/qserialportadapter.h"
#include "platform/gui/qttextmeasurer.h"
#include "platform/seams/messagebox.h"
#include "setup/session.h"
#include "support/headlesschromium.h"
#include "web/webfeed.h"
#include "web/webserver.h"

#include <QHostAddress>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace oxel;
using oxel::testing::HeadlessChromium;

namespace {

class NoMessages final : public MessageBox
{
public:
    void showMessage(const QString &, Icon) override {}
};

// A colour of its own for every group, so that a box in the wrong place or
// under the wrong neighbour shows as another colour.
const Rgb DigitsFore{255, 255, 0};
const Rgb DigitsBack{0, 96, 0};
const Rgb TextFore{255, 255, 255};
const Rgb TextBack{160, 0, 0};
const Rgb Screen{0, 0, 64};

// An antialiased pixel, at a text's edge, may stand a pixel off and differ
// by half a channel's range: the two rasterisers place a glyph within a text
// a fraction of a pixel apart and ramp an edge's coverage to colour
// differently. Measured on Debian 12 (Qt 6.4, Chromium 156): at most 120 in
// any layout; without the pixel's neighbours it would take 163.
constexpr int EdgeTolerance = 128;

QRgb rgbOf(Rgb c)
{
    return qRgb(c.red, c.green, c.blue);
}

int channelDifference(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// How far `colour` is from the nearest of the pixel at `at` of `image` and
// its eight neighbours.
int nearestDifference(const QImage &image, QPoint at, QRgb colour)
{
    int nearest = 255;
    for (int y = std::max(0, at.y() - 1); y <= std::min(image.height() - 1, at.y() + 1); ++y)
        for (int x = std::max(0, at.x() - 1); x <= std::min(image.width() - 1, at.x() + 1); ++x)
            nearest = std::min(nearest, channelDifference(image.pixel(x, y), colour));
    return nearest;
}

struct Difference
{
    // Pixels that show one of the board's colours in both pictures, but not
    // the same one: a box or a glyph's inside that is not where it should be.
    int flat = 0;
    // Antialiased pixels further than the tolerance from both pictures'
    // pixels around them.
    int edge = 0;
    int worstEdge = 0;
    QImage map; // red where flat, yellow where edge, grey as far as an edge is off
};

Difference compare(const QImage &display, const QImage &page)
{
    const QList<QRgb> board = {rgbOf(DigitsFore), rgbOf(DigitsBack), rgbOf(TextFore), rgbOf(TextBack),
                               rgbOf(Screen)};
    Difference d;
    d.map = QImage(display.size(), QImage::Format_RGB32);
    d.map.fill(Qt::black);
    for (int y = 0; y < display.height(); ++y) {
        for (int x = 0; x < display.width(); ++x) {
            const QRgb a = display.pixel(x, y);
            const QRgb b = page.pixel(x, y);
            if (a == b)
                continue;
            if (board.contains(a) && board.contains(b)) {
                ++d.flat;
                d.map.setPixel(x, y, qRgb(255, 0, 0));
                continue;
            }
            const int off =
                std::max(nearestDifference(page, {x, y}, a), nearestDifference(display, {x, y}, b));
            d.worstEdge = std::max(d.worstEdge, off);
            if (off > EdgeTolerance) {
                ++d.edge;
                d.map.setPixel(x, y, qRgb(255, 255, 0));
            } else {
                d.map.setPixel(x, y, qRgb(off, off, off));
            }
        }
    }
    return d;
}

} // namespace

class TestWebPageLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageShowsWhatTheDisplayShows_data();
    void pageShowsWhatTheDisplayShows();

private:
    HeadlessChromium m_browser;
};

void TestWebPageLook::initTestCase()
{
    if (HeadlessChromium::executable().isEmpty())
        QSKIP(
            "chromium is not installed (Debian package chromium): the page is not compared with the display");
    // The browser falls back to a serif face: a page that loses the
    // display's font families draws in another font than the display.
    QVERIFY2(m_browser.start(HeadlessChromium::Fonts::OnlyNamed), qPrintable(m_browser.error()));
    QVERIFY2(m_browser.open(QUrl(QStringLiteral("about:blank")), QSize(200, 100)),
             qPrintable(m_browser.error()));
    const QString widths =
        QStringLiteral("(() => { const c = document.createElement('canvas').getContext('2d');"
                       " c.font = 'bold 40px %1'; return c.measureText('12:34.56 Bahn').width; })()");
    const double fallback = m_browser.evaluate(widths.arg(QStringLiteral("sans-serif"))).toDouble();
    const double display = m_browser.evaluate(widths.arg(QStringLiteral("\"DejaVu Sans\""))).toDouble();
    QVERIFY2(
        fallback > 0 && display > 0 && fallback != display,
        "the browser's fallback draws as the display's font: the test could not see a page in another font");
}

void TestWebPageLook::pageShowsWhatTheDisplayShows_data()
{
    // Every line the layout shows holds characters and separators.
    QTest::addColumn<int>("layout");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("layout 1") << 0 << QByteArray("12:34.56");
    QTest::newRow("layout 2") << 1 << QByteArray("17|1:02.38");
    QTest::newRow("layout 3") << 2 << QByteArray("123|12:34.5|87.6");
    QTest::newRow("layout 4") << 3 << QByteArray("4|1:23.4|5:06.7");
    QTest::newRow("layout 5") << 4 << QByteArray("12:34.56|88|7.8|1:02.3");
    QTest::newRow("layout 6") << 5 << QByteArray("8|12:34.56|3|45.6");
}

void TestWebPageLook::pageShowsWhatTheDisplayShows()
{
    QFETCH(int, layout);
    QFETCH(QByteArray, frame);

    QSerialPortAdapter port;
    QtTextMeasurer measurer;
    NoMessages messages;
    Session session(port, measurer, messages);
    Board &board = session.board;
    DisplayWindow display(board);
    int composed = -1;
    const auto composedLayout = [&] { return composed; };
    const auto inFrame = [&] { return session.decoder.inFrame(); };
    WebFeed feed(board, composedLayout, inFrame);
    WebServer server(feed);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    session.colours.setColour(ColourGroup::DigitsFore, DigitsFore);
    session.colours.setColour(ColourGroup::DigitsBack, DigitsBack);
    session.colours.setColour(ColourGroup::TextFore, TextFore);
    session.colours.setColour(ColourGroup::TextBack, TextBack);
    session.colours.setColour(ColourGroup::Screen, Screen);
    // Layouts 1 to 3 give all captions the first one's font size: a longer
    // one after it is cut at its box.
    const QStringList captions = {QStringLiteral("Startnummer:"),
                                  QStringLiteral("Laufzeit der Läuferin auf der Strecke (min:s)"),
                                  QStringLiteral("Geschwindigkeit"), QStringLiteral("Bahn 4 – Ziel")};
    for (int k = 0; k < LayoutChooser::captionCount(layout); ++k)
        session.layouts.setCaptionText(LayoutChooser::firstSlot(layout) + k, captions[k]);
    session.layouts.selectLayout(layout);
    session.composer.composeDisplay(layout, session.layouts.captionTexts());
    composed = layout;
    // No layout lets boxes overlap, so the stacking would never show: each
    // caption reaches 20 pixels further down, under the panel below it,
    // which covers that part again on the display.
    for (int k = 0; k < Board::Captions; ++k)
        board.setHeight(captionId(k), board[captionId(k)].height + 300);
    const oxelsim::EncodedFrame encoded = oxelsim::encodeFrame(frame.toStdString());
    QVERIFY(encoded.error.empty());
    for (const std::uint8_t byte : encoded.bytes)
        session.decoder.handleByte(byte);
    QCOMPARE(board.frameCount(), quint64(1));

    board.setVisible(windowId(), true);
    display.flushChanges();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    const QSize size = display.size();
    QCOMPARE(size, display.screen()->size());

    QVERIFY2(m_browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())), size),
             qPrintable(m_browser.error()));
    QVERIFY(m_browser.waitFor(QStringLiteral("document.body.dataset.state === 'live' && "
                                             "document.body.dataset.frames === '1' && "
                                             "document.fonts.status === 'loaded'")));
    const QImage page = m_browser.screenshot().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(page.size(), size);

    // What the X server shows, once the window has painted its first panel.
    const auto shot = [&] {
        return display.screen()->grabWindow(display.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QPoint panel = display.elementRect(panelId(0)).topLeft() + QPoint(1, 1);
    QTRY_COMPARE(shot().pixel(panel), rgbOf(DigitsBack));
    const QImage window = shot();
    QCOMPARE(window.size(), size);

    const Difference d = compare(window, page);
    qInfo("antialiased pixels differ by %d at most (tolerance %d)", d.worstEdge, EdgeTolerance);
    if (d.flat != 0 || d.edge != 0) {
        QTemporaryDir kept;
        kept.setAutoRemove(false);
        window.save(kept.filePath(QStringLiteral("display.png")));
        page.save(kept.filePath(QStringLiteral("page.png")));
        d.map.save(kept.filePath(QStringLiteral("difference.png")));
        QFAIL(qPrintable(
            QStringLiteral("%1 pixels of board colours and %2 text edges differ; the pictures are in %3")
                .arg(d.flat)
                .arg(d.edge)
                .arg(kept.path())));
    }
}

QTEST_MAIN(TestWebPageLook)
#include "tst_webpage_look.moc"
