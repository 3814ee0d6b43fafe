// The board in a real browser: Debian's chromium, headless, loads the pages
// from the program's own server on loopback while frames arrive on a
// pseudo-terminal serial port, and what it renders (the page's boxes and a
// screenshot's pixels) must show those frames where and how the display
// shows them.

#include "board/board.h"
#include "framenotation.h"
#include "platform/core/portmap.h"
#include "platform/core/qserialportadapter.h"
#include "platform/core/qsettingsstore.h"
#include "platform/gui/qttextmeasurer.h"
#include "platform/seams/messagebox.h"
#include "setup/session.h"
#include "support/headlesschromium.h"
#include "support/pseudoterminal.h"
#include "web/webfeed.h"
#include "web/webserver.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace oxel;
using oxel::testing::HeadlessChromium;
using oxel::testing::PseudoTerminal;

namespace {

// Each test starts a Rig, composes a layout, sends frames in at the serial end and asks the
// browser what came out at the other. Expected places, texts and colours are taken from the board
// itself, so the page is measured against the program's own state. Nothing arrives at once: the
// tests wait on the board's captions or frame count, and on the state the page keeps in its body's
// data attributes. Most tests share one browser process, while the overlay tests start their own.
constexpr int ScreenWidth = 28800; // a 1920 x 1080 screen, in twips
constexpr int ScreenHeight = 16200;
// Wider than the screen's proportions: 1/30 pixel per twip, letterboxed
// with 20 pixels of screen colour left and right.
const QSize Viewport(1000, 540);
// The height decides: 16200 / 30 = 540 fills it, while 28800 / 30 = 960 leaves 40 of the 1000
// pixels across, half of them on each side. Filling the width instead would need 562.5 pixels of
// height.
constexpr double Scale = 1.0 / 30;
constexpr int OffsetX = 20;

// Compared character by character with the page's status box, so the dash and the ellipsis count
// as well.
const QString WaitingText = QStringLiteral("Verbindung unterbrochen – warte auf das Programm …");

// Swallows the session's messages, since nobody is there to dismiss a box during a test.
class NoMessages final : public MessageBox
{
public:
    void showMessage(const QString &, Icon) override {}
};

// Every box of the page: its element, text, place and colours as drawn.
const QString ProbeScript = QStringLiteral(R"(
(() => {
  const out = {};
  for (const node of document.querySelectorAll('#screen [data-id]')) {
    const r = node.getBoundingClientRect();
    const s = getComputedStyle(node);
    out[node.dataset.id] = {
      text: node.textContent, left: r.left, top: r.top, width: r.width, height: r.height,
      color: s.color, background: s.backgroundColor, fontSize: parseFloat(s.fontSize),
      overflow: s.overflow, shown: node.checkVisibility(), elements: node.children.length,
    };
  }
  return out;
})()
)");

// The form in which a browser reports an opaque computed colour, blanks included: {160, 0, 0}
// becomes "rgb(160, 0, 0)". A translucent colour is reported as rgba(...) and would not match.
QString cssColour(Rgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red).arg(c.green).arg(c.blue);
}

// qRgb() sets full alpha, so a pixel equal to this value is opaque as well as of the right colour.
QRgb rgbOf(Rgb c)
{
    return qRgb(c.red, c.green, c.blue);
}

// Where the display puts an element, in the page's pixels: its corners in
// the display's twips, scaled and rounded.
QRect expectedRect(const Board &board, ElementId id, double scale = Scale, QPoint offset = QPoint(OffsetX, 0))
{
    const Element &e = board[id];
    int x = e.left;
    int y = e.top;
    // Cells and separators are placed relative to their line's panel, whose number is the index
    // divided by the cells per line. The other kinds already count from the screen's corner.
    if (id.kind == ElementKind::Cell || id.kind == ElementKind::Separator) {
        const Element &panel = board[panelId(id.index / Board::CellsPerLine)];
        x += panel.left;
        y += panel.top;
    }
    // Edges are rounded, not widths, so boxes that meet in twips also meet in pixels. At 1/30, a
    // box at 40 that is 40 wide runs from 1.33 to 2.67, hence from pixel 1 up to 3: two pixels
    // wide, where its rounded width alone would give one.
    const auto px = [scale](double twips) { return int(std::lround(twips * scale)); };
    // A QRect made of two points includes both, hence the -1 at the far corner. The offset is
    // whole pixels and is added after the rounding.
    return QRect(offset + QPoint(px(x), px(y)), offset + QPoint(px(x + e.width) - 1, px(y + e.height) - 1));
}

// These are the data-id values under which ProbeScript files its boxes. A name that has no box
// yields an empty object, which reads as not shown.
QString elementNameOf(ElementId id)
{
    switch (id.kind) {
    case ElementKind::Window: return QStringLiteral("Form1");
    case ElementKind::Panel: return QStringLiteral("PicD%1").arg(id.index);
    case ElementKind::Cell: return QStringLiteral("LabA%1").arg(id.index);
    case ElementKind::Separator: return QStringLiteral("LabB%1").arg(id.index);
    case ElementKind::Caption: return QStringLiteral("LabC%1").arg(id.index);
    case ElementKind::Footer: return QStringLiteral("Label3");
    }
    return QString();
}

// The program's pieces that the pages meet: the board on a real serial port,
// the composer and colour editor, the feed and the server on loopback.
struct Rig
{
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("OxelPCD.ini"));
    PseudoTerminal device;
    QSerialPortAdapter port{[this] {
        const QSettingsStore store(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat));
        return mapPortsNow(store);
    }};
    QtTextMeasurer measurer;
    NoMessages messages;
    Session session{port, measurer, messages};
    int composed = -1;
    WebFeed feed{session.board, [this] { return composed; }, [this] { return session.decoder.inFrame(); }};
    std::unique_ptr<WebServer> server;
    WebLimits limits;
    quint16 serverPort = 0;

    // Brings up everything except a layout, which the test picks with compose().
    bool start()
    {
        if (!dir.isValid() || !device.ok())
            return false;
        // The temporary QSettings writes the file when it is destroyed at the end of this
        // statement, so the entry is there before selectPort(1) below needs it.
        QSettings(settingsPath, QSettings::IniFormat).setValue(QStringLiteral("Ports/1"), device.slavePath());
        // What the display window's load step does on a 1920 x 1080 screen.
        session.board.setWidth(windowId(), ScreenWidth);
        session.board.setHeight(windowId(), ScreenHeight);
        session.board.clearTexts();
        session.link.selectPort(1);
        return startServer(0);
    }

    bool startServer(quint16 wanted)
    {
        server = std::make_unique<WebServer>(feed, limits);
        if (!server->listen(QHostAddress::LocalHost, wanted))
            return false;
        serverPort = server->port();
        return true;
    }

    // The captions come from the layout just selected, so selecting goes first. composed changes
    // last: while the board is being recomposed, the feed still reads the former number.
    void compose(int layout)
    {
        session.layouts.selectLayout(layout);
        session.composer.composeDisplay(layout, session.layouts.captionTexts());
        composed = layout;
    }

    // True means that the bytes went to the device, not that the board has them: callers wait for
    // a caption or the frame count. Notation that cannot be encoded returns false and sends
    // nothing.
    bool sendFrame(const char *notation) const
    {
        const oxelsim::EncodedFrame frame = oxelsim::encodeFrame(notation);
        return frame.error.empty() &&
               device.send(reinterpret_cast<const char *>(frame.bytes.data()), frame.bytes.size());
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort).arg(path));
    }
};

// A stretch of network between the browser and the program that can fail
// silently, as when a cable is pulled somewhere between: while cut, nothing
// passes either way and nothing is closed, new connections included.
class CuttableLink : public QObject
{
public:
    // Listens on a free port of its own; target is the program's port, to which each accepted
    // connection is joined.
    bool listen(quint16 target)
    {
        m_target = target;
        connect(&m_server, &QTcpServer::newConnection, this, &CuttableLink::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~CuttableLink() override
    {
        // The sockets go first and quietly: their last signals must not reach
        // a link that is half gone.
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
        // This cuts the signal connections, not the network ones, and does so for both ends of
        // each pair before any socket is deleted.
        for (QTcpSocket *socket : sockets)
            socket->disconnect();
        // Direct children only, which are the browser's ends. Each program end is a child of its
        // browser end and goes with it; deleting the full list would delete those twice.
        qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
    }
    quint16 port() const { return m_server.serverPort(); }
    void cut() { m_cut = true; }
    void mend() { m_cut = false; }

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *in = m_server.nextPendingConnection()) {
            // The server owns its pending sockets; moved here, they are found by the destructor.
            in->setParent(this);
            // Such a socket never gets a partner and stays mute even after mend(), so a client has
            // to connect anew to get through.
            if (m_cut)
                continue; // taken, never answered
            auto *out = new QTcpSocket(in);
            // While the link is cut, or the other end is not connected yet, the bytes are left
            // unread in the socket they came from. They move on with the next call that finds the
            // way open.
            const auto pass = [this](QTcpSocket *from, QTcpSocket *to) {
                if (!m_cut && to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            };
            // The browser may have sent its request before this end was connected. That readyRead
            // is spent, so the waiting bytes are fetched here.
            connect(out, &QTcpSocket::connected, in, [=] { pass(in, out); });
            connect(in, &QTcpSocket::readyRead, in, [=] { pass(in, out); });
            connect(out, &QTcpSocket::readyRead, in, [=] { pass(out, in); });
            // A close on one side is handed to the other, but not during a cut, when neither side
            // may learn of it. The receiving socket is the context, so the handler goes when that
            // socket is deleted.
            connect(out, &QTcpSocket::disconnected, in, [this, in] {
                if (!m_cut)
                    in->disconnectFromHost();
            });
            connect(in, &QTcpSocket::disconnected, out, [this, out] {
                if (!m_cut)
                    out->disconnectFromHost();
            });
            out->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    QTcpServer m_server;
    quint16 m_target = 0;
    // Looked up at each event, so a cut also takes hold of connections already made.
    bool m_cut = false;
};

// Another site's page (a results system's) that reads the events of the
// program at `feedPort`: it notes the first message's type, or the failure.
class ForeignSite : public QObject
{
public:
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray page = "<!DOCTYPE html><html><body><script>\n"
                                            "const s = new EventSource('http://127.0.0.1:" +
                                            QByteArray::number(feedPort) +
                                            "/events');\n"
                                            "s.onmessage = (e) => { document.body.dataset.got = "
                                            "JSON.parse(e.data).type; };\n"
                                            "s.onerror = () => { document.body.dataset.failed = 'yes'; "
                                            "s.close(); };\n"
                                            "</script></body></html>\n";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    quint16 feedPort = 0;

private:
    QTcpServer m_server;
};

} // namespace

class TestWebPageBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void boardAsTheDisplayShowsIt();
    void followsTheBrowserWindow();
    void overlayIsTransparent();
    void overlayTakesOptionsFromItsAddress();
    void hiddenLinesTakeTheirCaptions();
    void eventsReadFromAListedOriginOnly();
    void waitsForTheProgramAndComesBack();
    void saysWhenTheDeviceWentQuiet();
    void noticesANetworkThatDroppedSilently();

private:
    bool openLive(HeadlessChromium &browser, Rig &rig, const QString &path);
    // One process for the tests that need nothing special of it; each of them opens its own page,
    // which replaces the one before.
    HeadlessChromium m_browser;
};

// Qt Test runs this first, and a skip or failure here keeps the other tests from running, so they
// may take a started browser for granted.
void TestWebPageBrowser::initTestCase()
{
    if (HeadlessChromium::executable().isEmpty())
        QSKIP("chromium is not installed (Debian package chromium): the pages are not checked in a browser");
    QVERIFY2(m_browser.start(), qPrintable(m_browser.error()));
}

// The page sets this state itself once it has its connection, so a page that merely loaded does
// not count. The browser is a parameter because the overlay test with options brings its own.
bool TestWebPageBrowser::openLive(HeadlessChromium &browser, Rig &rig, const QString &path)
{
    return browser.open(rig.url(path), Viewport) &&
           browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'"));
}

void TestWebPageBrowser::boardAsTheDisplayShowsIt()
{
    Rig rig;
    QVERIFY(rig.start());
    Board &board = rig.session.board;
    // Five different colours, so that one used in another's place is noticed.
    const Rgb digits{255, 255, 0};
    const Rgb digitsBack{0, 96, 0};
    const Rgb text{255, 255, 255};
    const Rgb textBack{160, 0, 0};
    const Rgb screen{0, 0, 64};
    rig.session.colours.setColour(ColourGroup::DigitsFore, digits);
    rig.session.colours.setColour(ColourGroup::DigitsBack, digitsBack);
    rig.session.colours.setColour(ColourGroup::TextFore, text);
    rig.session.colours.setColour(ColourGroup::TextBack, textBack);
    rig.session.colours.setColour(ColourGroup::Screen, screen);
    // Layout 4 shows all four lines and captions; slots 9..12 are its captions.
    rig.session.layouts.setCaptionText(9, QStringLiteral("Bahn 1"));
    // If the page took captions for markup, this one would lose its tags and gain a child element,
    // and the script in the next could change the title. The text, the element count and the title
    // checked below would each give it away.
    rig.session.layouts.setCaptionText(10, QStringLiteral("<b>Bahn</b> 2"));
    rig.session.layouts.setCaptionText(11, QStringLiteral("<script>document.title='x'</script>"));
    rig.session.layouts.setCaptionText(12, QStringLiteral("Bahn 4 & \"Ziel\""));
    rig.compose(4);
    QVERIFY(rig.sendFrame("12:34.56|88"));

    QVERIFY2(openLive(m_browser, rig, QStringLiteral("/")), qPrintable(m_browser.error()));
    // Frames after the snapshot reach the page as changes.
    const quint64 before = board.frameCount();
    QVERIFY(rig.sendFrame("1:02.3|7.8|8888|45"));
    QTRY_COMPARE(board.frameCount(), before + 1);
    const QString frames = QString::number(board.frameCount());
    // The frame's number is awaited rather than a digit, so the boxes are read only when the page
    // has taken in the whole frame.
    QVERIFY2(m_browser.waitFor(QStringLiteral("document.body.dataset.frames === '%1'").arg(frames)),
             qPrintable(QStringLiteral("the page never showed frame %1").arg(frames)));
    // The third part of the frame, 8888, begins at cell 12, the first cell of panel 2.
    QCOMPARE(board[cellId(12)].caption, QStringLiteral("8"));

    const QJsonObject boxes = m_browser.evaluate(ProbeScript).toObject();
    // Slot 0 has no box of its own, so both this count and the loop leave it out.
    QCOMPARE(boxes.size(), Board::ElementCount - 1);
    for (int s = 1; s < Board::ElementCount; ++s) {
        const ElementId id = Board::idAt(s);
        const Element &e = board[id];
        const QString name = elementNameOf(id);
        const QJsonObject box = boxes.value(name).toObject();
        const bool cell = id.kind == ElementKind::Cell || id.kind == ElementKind::Separator;
        // A cell may be visible by its own flag and still not be seen, because its line's panel is
        // hidden. The page's answer takes in such hidden parents, so the expected value must too.
        const bool shown = e.visible && (!cell || board[panelId(id.index / Board::CellsPerLine)].visible);
        QVERIFY2(box.value(QStringLiteral("shown")).toBool() == shown, qPrintable(name));
        if (!shown)
            continue;
        const QRect want = expectedRect(board, id);
        const QRectF got(
            box.value(QStringLiteral("left")).toDouble(), box.value(QStringLiteral("top")).toDouble(),
            box.value(QStringLiteral("width")).toDouble(), box.value(QStringLiteral("height")).toDouble());
        // The tolerance only absorbs floating-point noise: a box half a pixel off, which a browser
        // would blur, fails.
        QVERIFY2(std::abs(got.left() - want.left()) < 0.01 && std::abs(got.top() - want.top()) < 0.01 &&
                     std::abs(got.width() - want.width()) < 0.01 &&
                     std::abs(got.height() - want.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, the display has %6,%7 %8x%9")
                                .arg(name)
                                .arg(got.left())
                                .arg(got.top())
                                .arg(got.width())
                                .arg(got.height())
                                .arg(want.left())
                                .arg(want.top())
                                .arg(want.width())
                                .arg(want.height())));
        // Text too long for its box is cut off at the edge and does not run over its neighbours.
        QCOMPARE(box.value(QStringLiteral("overflow")).toString(), QStringLiteral("hidden"));
        if (id.kind == ElementKind::Panel) {
            QCOMPARE(box.value(QStringLiteral("background")).toString(), cssColour(e.backColor));
            continue;
        }
        // Texts as text: markup in a caption is shown, never made elements.
        QCOMPARE(box.value(QStringLiteral("text")).toString(), e.caption);
        QCOMPARE(box.value(QStringLiteral("elements")).toInt(), 0);
        QCOMPARE(box.value(QStringLiteral("color")).toString(), cssColour(e.foreColor));
        // Whole pixels, as the display draws its fonts.
        QVERIFY2(std::abs(box.value(QStringLiteral("fontSize")).toDouble() -
                          std::round(e.fontSize * 20 * Scale)) < 0.01,
                 qPrintable(name));
        if (!cell)
            QCOMPARE(box.value(QStringLiteral("background")).toString(), cssColour(e.backColor));
    }
    QCOMPARE(m_browser.evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("Anzeige"));

    // The pixels: screen colour in the letterbox, the panel's colour behind
    // the digits, the digits' colour in a cell with an 8 and none in an
    // empty one.
    const QImage shot = m_browser.screenshot();
    QCOMPARE(shot.size(), Viewport);
    // The bars are columns 0 to 19 and 980 to 999; x = 5 and x = 995 lie well inside them.
    QCOMPARE(shot.pixel(5, 270), rgbOf(screen));
    QCOMPARE(shot.pixel(Viewport.width() - 5, 10), rgbOf(screen));
    const QRect panel = expectedRect(board, panelId(2));
    QCOMPARE(shot.pixel(panel.topLeft() + QPoint(1, 1)), rgbOf(digitsBack));
    // Counts exact matches only. The smoothed edges of a glyph are blends and do not count, so the
    // limits below are set low.
    const auto inkIn = [&](const QRect &r, Rgb colour) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixel(x, y) == rgbOf(colour);
        return n;
    };
    // Cells 12 to 15 hold the four eights of the third line.
    for (int i = 12; i < 16; ++i)
        QVERIFY2(inkIn(expectedRect(board, cellId(i)), digits) > 20, qPrintable(elementNameOf(cellId(i))));
    // Makes sure that the cell really is blank, so that finding no ink in it means something.
    QCOMPARE(board[cellId(17)].caption, QStringLiteral(" "));
    QCOMPARE(inkIn(expectedRect(board, cellId(17)), digits), 0);
    QVERIFY(inkIn(expectedRect(board, captionId(0)), text) > 10);
}

void TestWebPageBrowser::followsTheBrowserWindow()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(4);
    QVERIFY2(openLive(m_browser, rig, QStringLiteral("/")), qPrintable(m_browser.error()));

    // Turned upright, the window letterboxes above and below: 500 pixels
    // wide, 281 high, 159 from the top.
    const QSize upright(500, 600);
    QVERIFY(m_browser.resize(upright));
    // Now the width decides: 16200 * 500 / 28800 = 281.25 gives 281 pixels of height, and half of
    // the remaining 319 is 159 after dropping the fraction.
    const double scale = 500.0 / ScreenWidth;
    // The page lays itself out some time after the resize; its new top edge tells when it has.
    QVERIFY(m_browser.waitFor(
        QStringLiteral("document.getElementById('screen').getBoundingClientRect().top === 159")));
    const QJsonObject boxes = m_browser.evaluate(ProbeScript).toObject();
    // A panel, a digit, a caption and the footer stand for the rest.
    for (const ElementId id : {panelId(3), cellId(23), captionId(2), footerId()}) {
        const QJsonObject box = boxes.value(elementNameOf(id)).toObject();
        const QRect want = expectedRect(rig.session.board, id, scale, QPoint(0, 159));
        // toInt() gives 0 for a number with a fraction, so a box off the pixel grid is not quietly
        // rounded into place.
        QCOMPARE(QRect(box.value(QStringLiteral("left")).toInt(), box.value(QStringLiteral("top")).toInt(),
                       box.value(QStringLiteral("width")).toInt(),
                       box.value(QStringLiteral("height")).toInt()),
                 want);
        // A point is 20 twips: 24 points would be 480 twips, 8.33 pixels at this scale, and must
        // be drawn at 8. Panels are exempt.
        QVERIFY(std::abs(box.value(QStringLiteral("fontSize")).toDouble() -
                         std::round(rig.session.board[id].fontSize * 20 * scale)) < 0.01 ||
                id.kind == ElementKind::Panel);
    }
    const QImage shot = m_browser.screenshot();
    QCOMPARE(shot.size(), upright);
    // The bars take rows 0 to 158 and 440 to 599, so both rows tested lie in the screen's colour.
    QCOMPARE(shot.pixel(250, 5), rgbOf(rig.session.board[windowId()].backColor));
    QCOMPARE(shot.pixel(250, 595), rgbOf(rig.session.board[windowId()].backColor));
}

void TestWebPageBrowser::overlayIsTransparent()
{
    Rig rig;
    QVERIFY(rig.start());
    Board &board = rig.session.board;
    rig.compose(0);
    QVERIFY(rig.sendFrame("88888"));
    QTRY_COMPARE(board[cellId(4)].caption, QStringLiteral("8"));

    // A browser of its own, so the transparent background set below does not carry over to the
    // tests that share m_browser.
    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.error()));
    QVERIFY2(browser.open(rig.url(QStringLiteral("/overlay")), Viewport), qPrintable(browser.error()));
    browser.setTransparentBackground();
    // The live state alone does not prove that the digits are drawn, so the wait also asks for the
    // 8 in cell 4.
    QVERIFY(
        browser.waitFor(QStringLiteral("document.body.dataset.state === 'live' && "
                                       "document.querySelector('[data-id=\"LabA4\"]').textContent === '8'")));

    const QImage shot = browser.screenshot();
    QCOMPARE(shot.size(), Viewport);
    // Only the panels and labels are opaque: the letterbox and the screen
    // around them let the stream's picture through.
    const QRect panel = expectedRect(board, panelId(0));
    const QRect footer = expectedRect(board, footerId());
    // One point in the letterbox, one in the screen's top left corner and one just below the
    // panel.
    for (const QPoint p : {QPoint(5, 270), QPoint(OffsetX + 5, 5), QPoint(500, panel.bottom() + 5)})
        QVERIFY2(qAlpha(shot.pixel(p)) == 0, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // Equality asks for full alpha too, so this also shows that the panel is not see-through.
    QCOMPARE(shot.pixel(panel.topLeft() + QPoint(1, 1)), rgbOf(board[panelId(0)].backColor));
    QCOMPARE(shot.pixel(footer.topLeft() + QPoint(1, 1)), rgbOf(board[footerId()].backColor));
}

// A stream's browser source chooses lines, captions and footer in the
// address, and its audience never sees the status box, not even when the
// program goes away.
void TestWebPageBrowser::overlayTakesOptionsFromItsAddress()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(4);
    QVERIFY(rig.sendFrame("12:34.56|88"));
    QTRY_COMPARE(rig.session.board.frameCount(), quint64(1));
    HeadlessChromium browser;
    QVERIFY2(browser.start(), qPrintable(browser.error()));
    QVERIFY2(openLive(browser, rig, QStringLiteral("/overlay?lines=1,3&captions=off&footer=off")),
             qPrintable(browser.error()));
    const QJsonObject boxes = browser.evaluate(ProbeScript).toObject();
    // The boxes were read once above, so these answers describe the page as it was then.
    const auto shown = [&](ElementId id) {
        return boxes.value(elementName(id)).toObject().value(QStringLiteral("shown")).toBool();
    };
    // The address counts lines from 1, the board from 0: lines=1,3 are panels 0 and 2. The first
    // cell of each line is checked along with its panel.
    for (const int line : {0, 2}) {
        QVERIFY2(shown(panelId(line)), qPrintable(elementName(panelId(line))));
        QVERIFY(shown(cellId(line * Board::CellsPerLine)));
    }
    for (const int line : {1, 3}) {
        QVERIFY2(!shown(panelId(line)), qPrintable(elementName(panelId(line))));
        QVERIFY(!shown(cellId(line * Board::CellsPerLine)));
    }
    for (int c = 0; c < Board::Captions; ++c)
        QVERIFY2(!shown(captionId(c)), qPrintable(elementName(captionId(c))));
    QVERIFY(!shown(footerId()));
    QVERIFY(rig.session.board[captionId(0)].visible); // the display keeps them

    rig.server.reset();
    QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'waiting'")));
    // The page does know that it is waiting, as the line before shows; only the box that would say
    // so stays hidden.
    QVERIFY(
        !browser.evaluate(QStringLiteral("document.getElementById('status').checkVisibility()")).toBool());
}

// lines= hides the lines left out with the captions over them, in every
// layout the operator switches to while the page is open; a title belongs
// to no line and stays.
void TestWebPageBrowser::hiddenLinesTakeTheirCaptions()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(4);
    QVERIFY(rig.sendFrame("12:34.56|88"));
    QTRY_COMPARE(rig.session.board.frameCount(), quint64(1));
    QVERIFY2(openLive(m_browser, rig, QStringLiteral("/overlay?lines=1,3")), qPrintable(m_browser.error()));
    struct Step
    {
        int layout = 0;
        QList<bool> captions; // shown, LabC0 .. LabC3
    };
    // Layout 4: a caption over each line; 3: a title, then lines 1 and 2;
    // 1: lines 1 and 2; 5: a title only.
    const Step steps[] = {{4, {true, false, true, false}},
                          {3, {true, true, false, false}},
                          {1, {true, false, false, false}},
                          {5, {true, false, false, false}}};
    for (const Step &step : steps) {
        rig.compose(step.layout);
        QVERIFY(m_browser.waitFor(QStringLiteral("document.body.dataset.layout === '%1'").arg(step.layout)));
        const QJsonObject boxes = m_browser.evaluate(ProbeScript).toObject();
        for (int c = 0; c < Board::Captions; ++c) {
            const QString name = elementName(captionId(c));
            QVERIFY2(boxes.value(name).toObject().value(QStringLiteral("shown")).toBool() == step.captions[c],
                     qPrintable(QStringLiteral("layout %1, %2").arg(step.layout).arg(name)));
        }
        // The display shows every caption of the layout.
        QVERIFY(rig.session.board[captionId(step.layout == 4 ? 3 : 0)].visible);
    }
}

// A page of another site reads /events only when the settings list its
// origin: the browser is told so in the answer, and refused otherwise.
void TestWebPageBrowser::eventsReadFromAListedOriginOnly()
{
    ForeignSite listed;
    ForeignSite other; // the same host on another port: another origin
    QVERIFY(listed.listen());
    QVERIFY(other.listen());
    Rig rig;
    rig.limits.allowedOrigins = {"http://127.0.0.1:" + QByteArray::number(listed.port())};
    QVERIFY(rig.start());
    for (ForeignSite *site : {&listed, &other}) {
        site->feedPort = rig.serverPort;
        const QUrl page(QStringLiteral("http://127.0.0.1:%1/").arg(site->port()));
        QVERIFY2(m_browser.open(page, Viewport), qPrintable(m_browser.error()));
        QVERIFY(m_browser.waitFor(QStringLiteral("'got' in document.body.dataset || "
                                                 "'failed' in document.body.dataset")));
        const QString got =
            m_browser.evaluate(QStringLiteral("document.body.dataset.got || 'failed'")).toString();
        QCOMPARE(got, site == &listed ? QStringLiteral("snapshot") : QStringLiteral("failed"));
    }
}

void TestWebPageBrowser::waitsForTheProgramAndComesBack()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(0);
    QVERIFY(rig.sendFrame("111111"));
    QTRY_COMPARE(rig.session.board[cellId(5)].caption, QStringLiteral("1"));
    QVERIFY2(openLive(m_browser, rig, QStringLiteral("/")), qPrintable(m_browser.error()));

    // The program goes away: the page says so and dims the last figures.
    const quint16 port = rig.serverPort;
    // Only the server goes. The board and the serial port keep running, as the frame sent further
    // down needs.
    rig.server.reset();
    QVERIFY(m_browser.waitFor(QStringLiteral("document.body.dataset.state === 'waiting'")));
    QCOMPARE(m_browser.evaluate(QStringLiteral("document.getElementById('status').textContent")).toString(),
             WaitingText);
    QVERIFY(
        m_browser.evaluate(QStringLiteral("document.getElementById('status').checkVisibility()")).toBool());
    // A computed opacity comes back as a string, hence the detour over toString().
    QVERIFY(m_browser.evaluate(QStringLiteral("getComputedStyle(document.getElementById('screen')).opacity"))
                .toString()
                .toDouble() < 0.5);

    // Back on the same address with newer figures: the page finds it alone.
    QVERIFY(rig.sendFrame("222222"));
    // The board takes this frame while no server is running, so the page can get the 2 only by
    // connecting again and being sent the current board.
    QTRY_COMPARE(rig.session.board[cellId(5)].caption, QStringLiteral("2"));
    // The page keeps trying the address it was loaded from, so no other port would do.
    QVERIFY2(rig.startServer(port), "the server's port was taken in between");
    QVERIFY(m_browser.waitFor(
        QStringLiteral("document.body.dataset.state === 'live' && "
                       "document.querySelector('[data-id=\"LabA5\"]').textContent === '2'")));
    QVERIFY(
        !m_browser.evaluate(QStringLiteral("document.getElementById('status').checkVisibility()")).toBool());
}

void TestWebPageBrowser::saysWhenTheDeviceWentQuiet()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(0);
    QVERIFY(rig.sendFrame("123456"));
    QTRY_COMPARE(rig.session.board.frameCount(), quint64(1));
    QVERIFY2(openLive(m_browser, rig, QStringLiteral("/")), qPrintable(m_browser.error()));
    // A piece of script that the checks below complete with the property or call they need.
    const QString stale = QStringLiteral("document.getElementById('stale')");
    QVERIFY(!m_browser.evaluate(stale + QStringLiteral(".checkVisibility()")).toBool());

    // Ten seconds by default; shortened here so the test need not wait.
    m_browser.evaluate(QStringLiteral("document.body.dataset.staleAfter = '300'"));
    QVERIFY(m_browser.waitFor(stale + QStringLiteral(".checkVisibility()")));
    // The board's wall clock time of the last frame, in local time. The browser runs on the same
    // machine, so both write the same hour.
    const QString since =
        QDateTime::fromMSecsSinceEpoch(rig.session.board.lastFrameWallMs()).toString(u"HH:mm:ss");
    QCOMPARE(m_browser.evaluate(stale + QStringLiteral(".textContent")).toString(),
             QStringLiteral("Keine neuen Daten vom Gerät seit ") + since);
    // The figures stay as they are: the connection is live, only quiet.
    QCOMPARE(m_browser.evaluate(QStringLiteral("document.body.dataset.state")).toString(),
             QStringLiteral("live"));

    // Raised before the frame is sent: at 300 ms the notice could be back before the wait looks.
    m_browser.evaluate(QStringLiteral("document.body.dataset.staleAfter = '600000'"));
    QVERIFY(rig.sendFrame("123457"));
    QVERIFY(m_browser.waitFor(QStringLiteral("!") + stale + QStringLiteral(".checkVisibility()")));
}

void TestWebPageBrowser::noticesANetworkThatDroppedSilently()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.compose(0);
    QVERIFY(rig.sendFrame("333333"));
    QTRY_COMPARE(rig.session.board[cellId(5)].caption, QStringLiteral("3"));
    // Declared after the rig and so destroyed before it, while the server it leads to still
    // exists.
    CuttableLink link;
    QVERIFY(link.listen(rig.serverPort));
    // Opened by hand, because openLive() would use the server's own port and bypass the link.
    QVERIFY(m_browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(link.port())), Viewport));
    QVERIFY(m_browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));

    // Five seconds of silence and five for an answer by default; shortened here.
    m_browser.evaluate(QStringLiteral("document.body.dataset.quietAfter = '400';"
                                      "document.body.dataset.trialTimeout = '400';"
                                      "window.states = [];"
                                      "new MutationObserver(() => states.push(document.body.dataset.state))"
                                      ".observe(document.body, { attributeFilter: ['data-state'] });"));
    // A quiet device on a sound network: checked anew, never shown as lost.
    QTest::qWait(1500);
    // The wait is long enough for several rounds of 400 ms silence and 400 ms trial. The observer
    // has noted each change of state, so even a brief lapse that a look at the final state would
    // miss is counted.
    QCOMPARE(m_browser.evaluate(QStringLiteral("states.filter(s => s !== 'live').length")).toInt(), 0);
    QCOMPARE(m_browser.evaluate(QStringLiteral("document.body.dataset.state")).toString(),
             QStringLiteral("live"));

    link.cut();
    // Neither side is told of the cut, so the page can get here only through its own timers.
    QVERIFY(m_browser.waitFor(QStringLiteral("document.body.dataset.state === 'waiting'")));
    QCOMPARE(m_browser.evaluate(QStringLiteral("document.getElementById('status').textContent")).toString(),
             WaitingText);
    // The serial side is not cut: the board gets this frame while the browser is out of reach, and
    // the page has to catch up on it after mend().
    QVERIFY(rig.sendFrame("444444"));
    link.mend();
    QVERIFY(m_browser.waitFor(
        QStringLiteral("document.body.dataset.state === 'live' && "
                       "document.querySelector('[data-id=\"LabA5\"]').textContent === '4'")));
}

QTEST_MAIN(TestWebPageBrowser)
#include "tst_webpage_browser.moc"
