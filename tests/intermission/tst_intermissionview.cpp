// What the audience sees between races, on a real display window under
// Xvfb, read back from the X server: a slide fitted and not stretched, the
// message as large as the screen allows, both made again when the screen's
// size changes, the clock ticking, black, and the board back at once; bad
// slides skipped with a log line.

#include "board/displaywindow.h"
#include "intermission/intermission.h"
#include "intermission/intermissionview.h"
#include "intermission/slidedecoder.h"
#include "platform/x11/x11surface.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace oxel;

namespace {

constexpr Rgb ScreenColour{0, 0, 128};
constexpr Rgb DigitsFore{255, 255, 0};
constexpr Rgb DigitsBack{64, 64, 64};

QColor q(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The smallest rectangle around the pixels that `match`.
template <typename Match> QRect boundsOf(const QImage &image, Match match)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (match(QColor(line[x])))
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

// A PNG whose header says 10000 x 10000 and whose pixels are cut short:
// the reader learns its size from the header, as it would for a real one.
QByteArray hugePngHeader()
{
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        quint32 crc = 0xffffffffu;
        for (const char c : body) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return be32(quint32(data.size())) + body + be32(~crc);
    };
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(10000) + be32(10000) + QByteArray("\x08\x06\x00\x00\x00", 5)) +
           chunk("IDAT", QByteArray("\x78\x9c\x01\x02", 4)) + chunk("IEND", {});
}

// A slide whose every pixel differs, so a scaling or a shift shows.
QImage gradient(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y,
                                QColor::fromHsv(hue, 255 * x / size.width(), 80 + 175 * y / size.height()));
    return image;
}

// The screen as a painter shows `slide` (decoded for it) fitted on `back`.
QImage slideOnScreen(const QString &path, QSize screen, QColor back)
{
    QImage expected(screen, QImage::Format_RGB32);
    expected.fill(back);
    const QImage slide = decodeSlide(path, screen, back).image;
    QPainter painter(&expected);
    QRect rect(QPoint(), slide.size());
    rect.moveCenter(expected.rect().center());
    painter.drawImage(rect.topLeft(), slide);
    return expected;
}

int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return int(std::max(a.sizeInBytes(), b.sizeInBytes()));
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += int(!near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance));
    return count;
}

} // namespace

class TestIntermissionView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void slideFittedNotStretched_data();
    void slideFittedNotStretched();
    void messageFitted_data();
    void messageFitted();
    void clockTicks();
    void blackAndTheBoardBackAtOnce();
    void slidesAndTheirFadeKeptOnTheServer();
    void keptPicturesFollowTheScreenSize_data();
    void keptPicturesFollowTheScreenSize();
    void badSlidesAreSkipped();
    void decodingRefusesWhatItCannotTake();

private:
    QImage onScreen() const
    {
        return m_form->screen()->grabWindow(m_form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QColor centre() const
    {
        const QImage shot = onScreen();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
    void show(Shown shown) { m_intermission->show(shown, QStringLiteral("Test")); }
    // The message as the program paints it on a screen of `size`.
    QImage messageOnScreen(QSize size) const
    {
        QImage expected(size, QImage::Format_RGB32);
        QPainter painter(&expected);
        m_view->paintPreview(painter, expected.rect(), 1);
        return expected;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Board> m_board;
    std::unique_ptr<DisplayWindow> m_form;
    std::unique_ptr<Intermission> m_intermission;
    std::unique_ptr<IntermissionView> m_view;
};

void TestIntermissionView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_board = std::make_unique<Board>();
    m_board->setBackColor(windowId(), ScreenColour);
    for (int i = 0; i < Board::Cells; ++i)
        m_board->setForeColor(cellId(i), DigitsFore);
    for (int k = 0; k < Board::Lines; ++k)
        m_board->setBackColor(panelId(k), DigitsBack);
    m_form = std::make_unique<DisplayWindow>(*m_board);
    m_intermission = std::make_unique<Intermission>(*m_board);
    m_view = std::make_unique<IntermissionView>(*m_intermission, *m_board);
    m_form->setCover(m_view.get());
    m_board->setVisible(windowId(), true);
    m_form->flushChanges();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QSize pixels = m_form->screen()->grabWindow(0).size();
    QTRY_COMPARE(onScreen().size(), pixels);
}

void TestIntermissionView::cleanup()
{
    m_form->setCover(nullptr);
    m_view.reset();
    m_intermission.reset();
    m_form.reset();
    m_board.reset();
    m_dir.reset();
}

void TestIntermissionView::slideFittedNotStretched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide PNG") << "wide.png" << QSize(400, 100);
    QTest::newRow("tall JPEG") << "tall.jpg" << QSize(90, 360);
    QTest::newRow("small square PNG, scaled up") << "small.png" << QSize(20, 20);
    QTest::newRow("SVG") << "logo.svg" << QSize(300, 150);
}

void TestIntermissionView::slideFittedNotStretched()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QString path = m_dir->filePath(file);
    if (file.endsWith(QLatin1String(".svg"))) {
        QFile svg(path);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                 "<rect width='%1' height='%2' fill='#ff0000'/></svg>")
                      .arg(size.width())
                      .arg(size.height())
                      .toUtf8());
    } else {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path, nullptr, 100));
    }
    m_intermission->setFolder(m_dir->path());
    show(Shown::Pause);
    QTRY_VERIFY(near(centre(), Qt::red, 40));
    // The cross-fade over (there is no slide before it, but wait for calm).
    QTest::qWait(IntermissionView::FadeMs);
    const QImage shot = onScreen();
    const QRect slide = boundsOf(shot, [](QColor c) { return c.red() > 128 && c.blue() < 100; });
    const QSize expected = size.scaled(shot.size(), Qt::KeepAspectRatio);
    qInfo() << "slide" << slide << "expected" << expected << "on" << shot.size();
    QVERIFY(std::abs(slide.width() - expected.width()) <= 2);
    QVERIFY(std::abs(slide.height() - expected.height()) <= 2);
    QVERIFY(std::abs(slide.center().x() - shot.rect().center().x()) <= 2);
    QVERIFY(std::abs(slide.center().y() - shot.rect().center().y()) <= 2);
    // Around it the board's "Screen" colour.
    QCOMPARE(shot.pixelColor(0, 0), q(ScreenColour));
    QCOMPARE(shot.pixelColor(shot.width() - 1, shot.height() - 1), q(ScreenColour));
    QCOMPARE(m_view->screenSize(), shot.size());
}

void TestIntermissionView::messageFitted_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("one long line: as wide as allowed") << "Siegerehrung um 14:30 Uhr am Podest";
    QTest::newRow("three short lines: as high as allowed") << "A\nB\nC";
    QTest::newRow("two lines") << "Siegerehrung\n14:30";
}

void TestIntermissionView::messageFitted()
{
    QFETCH(QString, message);
    m_intermission->setMessage(message, QStringLiteral("Test"));
    show(Shown::Text);
    auto fore = [](QColor c) { return c.red() > 160 && c.green() > 160 && c.blue() < 100; };
    QTRY_VERIFY(!boundsOf(onScreen(), fore).isEmpty());
    const QImage shot = onScreen();
    const QRect ink = boundsOf(shot, fore);
    qInfo() << "message ink" << ink << "on" << shot.size();
    // Inside the screen with a margin, and filling it one way or the other.
    QVERIFY(shot.rect().adjusted(2, 2, -2, -2).contains(ink));
    const double wide = double(ink.width()) / shot.width();
    const double high = double(ink.height()) / shot.height();
    QVERIFY2(std::max(wide, high) > 0.7, qPrintable(QStringLiteral("%1 x %2").arg(wide).arg(high)));
    QVERIFY(std::abs(ink.center().x() - shot.rect().center().x()) <= shot.width() / 50);
    QCOMPARE(shot.pixelColor(0, 0), q(ScreenColour));
}

void TestIntermissionView::clockTicks()
{
    show(Shown::Clock);
    auto panel = [](QColor c) { return c == q(DigitsBack); };
    QTRY_VERIFY(!boundsOf(onScreen(), panel).isEmpty());
    const QImage first = onScreen();
    const QRect box = boundsOf(first, panel);
    QVERIFY(box.width() > first.width() / 2);
    QVERIFY(!boundsOf(first.copy(box), [](QColor c) { return near(c, q(DigitsFore), 30); }).isEmpty());
    QCOMPARE(first.pixelColor(0, 0), q(ScreenColour));
    // Within a little more than a second the seconds change, in place.
    QTRY_VERIFY_WITH_TIMEOUT(onScreen().copy(box) != first.copy(box), 2500);
    QCOMPARE(boundsOf(onScreen(), panel), box);

    // The pause without a folder shows the time of day too.
    show(Shown::Pause);
    QTest::qWait(50);
    QCOMPARE(boundsOf(onScreen(), panel), box);
}

void TestIntermissionView::blackAndTheBoardBackAtOnce()
{
    show(Shown::Black);
    QTRY_COMPARE(boundsOf(onScreen(), [](QColor c) { return c != Qt::black; }), QRect());
    // The board takes its changes while it is covered...
    m_board->setBackColor(panelId(0), Rgb{0, 200, 0});
    m_board->setLeft(panelId(0), 0);
    m_board->setTop(panelId(0), 0);
    m_board->setWidth(panelId(0), 1500);
    m_board->setHeight(panelId(0), 1500);
    m_board->frameCompleted();
    QTest::qWait(50);
    QCOMPARE(onScreen().pixelColor(5, 5), QColor(Qt::black));
    // ...and shows them the moment it is back.
    show(Shown::Board);
    QTRY_COMPARE(onScreen().pixelColor(5, 5), QColor(0, 200, 0));
    const QImage shot = onScreen();
    QCOMPARE(shot.pixelColor(shot.width() - 1, shot.height() - 1), q(ScreenColour));
}

// Where the server has RENDER the slides live in pixmaps it keeps and it
// cross-fades them; elsewhere the program paints them as before. Either
// way the screen shows the slide as a painter gives it, the fade runs from
// one to the other and ends on the new one, and once the cover goes the
// server holds what the board needs and no more.
void TestIntermissionView::slidesAndTheirFadeKeptOnTheServer()
{
    const QString first = m_dir->filePath(QStringLiteral("1.png"));
    const QString second = m_dir->filePath(QStringLiteral("2.png"));
    QVERIFY(gradient({640, 360}, 0).save(first));
    QVERIFY(gradient({300, 400}, 120).save(second));
    const QSize screen = onScreen().size();
    const qsizetype board = m_form->serverBytes();
    const bool kept = X11Surface(m_form->winId()).keepsPictures();
    qInfo() << "kept on the server:" << kept << "board's bytes" << board;

    QSignalSpy shown(m_view.get(), &IntermissionView::slideShown);
    m_intermission->setFolder(m_dir->path());
    show(Shown::Pause);
    QVERIFY(shown.wait(5000));
    const QImage one = slideOnScreen(first, screen, q(ScreenColour));
    QTRY_COMPARE(differingPixels(onScreen(), one, 0), 0);
    const qsizetype slideBytes = qsizetype(screen.width()) * (screen.width() * 360 / 640) * 4;
    QCOMPARE(m_form->serverBytes(), kept ? board + slideBytes : board);
    // The program's own copy goes once the server has it; the monitor's
    // stays, small.
    const qsizetype previewBytes = qsizetype(PreviewSize.width()) * PreviewSize.height() * 4;
    if (kept)
        QVERIFY(m_view->heldBytes() <= previewBytes);
    else
        QVERIFY(m_view->heldBytes() >= slideBytes);

    m_view->nextSlide();
    QVERIFY(shown.wait(5000));
    const QImage two = slideOnScreen(second, screen, q(ScreenColour));
    // Each step of the fade, as the screen shows it until it ends: every
    // pixel between the two pictures, and some steps neither the one nor
    // the other.
    auto outside = [&](const QImage &shot) {
        int count = 0;
        auto within = [](int v, int p, int r) { return v >= std::min(p, r) - 2 && v <= std::max(p, r) + 2; };
        for (int y = 0; y < screen.height(); y += 3)
            for (int x = 0; x < screen.width(); x += 3) {
                const QColor a = one.pixelColor(x, y), b = two.pixelColor(x, y), c = shot.pixelColor(x, y);
                count += int(!within(c.red(), a.red(), b.red()) || !within(c.green(), a.green(), b.green()) ||
                             !within(c.blue(), a.blue(), b.blue()));
            }
        return count;
    };
    int between = 0;
    QElapsedTimer fading;
    fading.start();
    for (QImage shot = onScreen(); differingPixels(shot, two, 0) != 0 && !fading.hasExpired(5000);
         shot = onScreen()) {
        QCOMPARE(outside(shot), 0);
        between += int(differingPixels(shot, one, 2) > 0 && differingPixels(shot, two, 2) > 0);
        QTest::qWait(20);
    }
    QVERIFY(between > 0);
    QTRY_COMPARE(differingPixels(onScreen(), two, 0), 0);
    QCOMPARE(m_view->heldSlides(), 1);
    const QSize tall = QSize(300, 400).scaled(screen, Qt::KeepAspectRatio);
    QTRY_COMPARE(m_form->serverBytes(), kept ? board + qsizetype(tall.width()) * tall.height() * 4 : board);

    // The board again, and the cover gone: the server keeps the board's.
    show(Shown::Board);
    m_form->setCover(nullptr);
    QTRY_COMPARE(onScreen().pixelColor(0, 0), q(ScreenColour));
    QCOMPARE(m_form->serverBytes(), board);
}

void TestIntermissionView::keptPicturesFollowTheScreenSize_data()
{
    QTest::addColumn<bool>("slide");
    QTest::addColumn<bool>("underMessage");
    QTest::addColumn<bool>("remake");
    QTest::newRow("slide, screen smaller") << true << false << false;
    QTest::newRow("slide, screen smaller while the message is shown") << true << true << false;
    QTest::newRow("slide, window made anew") << true << false << true;
    QTest::newRow("message, screen smaller") << false << false << false;
    QTest::newRow("message, window made anew") << false << false << true;
}

// The display moves to a screen of another size, or its window is made
// anew (a new surface): the picture the server keeps is made again for
// what the window is now and shown fitted on the "Screen" colour, and the
// one it replaces is given back.
void TestIntermissionView::keptPicturesFollowTheScreenSize()
{
    QFETCH(bool, slide);
    QFETCH(bool, underMessage);
    QFETCH(bool, remake);
    const QString path = m_dir->filePath(QStringLiteral("1.png"));
    QVERIFY(gradient({640, 360}, 0).save(path));
    m_intermission->setFolder(m_dir->path());
    // No turn comes to make the slide again while the test looks.
    m_intermission->setSecondsPerSlide(Intermission::MaxSecondsPerSlide);
    m_intermission->setMessage(QStringLiteral("Siegerehrung\n14:30"), QStringLiteral("Test"));
    const bool kept = X11Surface(m_form->winId()).keepsPictures();
    // The board shows no text here: what the server keeps is the cover's.
    QCOMPARE(m_form->serverBytes(), 0);
    const QSize screen = onScreen().size();
    QSignalSpy shown(m_view.get(), &IntermissionView::slideShown);
    if (slide) {
        show(Shown::Pause);
        QVERIFY(shown.wait(5000));
        QTRY_COMPARE(differingPixels(onScreen(), slideOnScreen(path, screen, q(ScreenColour)), 0), 0);
    } else {
        show(Shown::Text);
        QTRY_COMPARE(differingPixels(onScreen(), messageOnScreen(screen), 0), 0);
    }
    const qsizetype before = m_form->serverBytes();
    QVERIFY(kept ? before > 0 : before == 0);
    // The slide shown last stays while the message is, and comes back.
    if (underMessage)
        show(Shown::Text);

    QSize now = screen;
    if (remake) {
        // QWidget::destroy() is protected: reached through a class of its own.
        struct Remake : QWidget
        {
            static void destroyOf(QWidget &widget) { (widget.*&Remake::destroy)(true, true); }
        };
        const WId old = m_form->winId();
        m_form->hide();
        Remake::destroyOf(*m_form);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(m_form->winId() != old);
    } else {
        // Narrower and as high: the slide is fitted to the width, smaller.
        const QRect logical = m_form->screen()->geometry();
        m_form->showNormal();
        m_form->setGeometry(QRect(logical.topLeft(), QSize(logical.width() / 2, logical.height())));
        now = QSize(screen.width() / 2, screen.height());
    }
    QTRY_COMPARE(onScreen().size(), now);
    // The message made for the new size is kept for the next time too.
    qsizetype message = 0;
    if (underMessage) {
        QTRY_COMPARE(differingPixels(onScreen(), messageOnScreen(now), 0), 0);
        message = m_form->serverBytes() - before;
        show(Shown::Pause);
    }

    if (slide) {
        QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(), slideOnScreen(path, now, q(ScreenColour)), 0),
                                  0, 5000);
        QCOMPARE(m_view->screenSize(), now);
        QCOMPARE(m_view->heldSlides(), 1);
        const QSize fitted = QSize(640, 360).scaled(now, Qt::KeepAspectRatio);
        const qsizetype slideBytes = qsizetype(fitted.width()) * fitted.height() * 4;
        QTRY_COMPARE(m_form->serverBytes(), kept ? slideBytes + message : 0);
        const qsizetype previewBytes = qsizetype(PreviewSize.width()) * PreviewSize.height() * 4;
        QVERIFY(kept ? m_view->heldBytes() <= previewBytes : m_view->heldBytes() >= slideBytes);
    } else {
        QTRY_COMPARE(differingPixels(onScreen(), messageOnScreen(now), 0), 0);
        // The message's picture for the window as it is now, and no other.
        if (!kept)
            QCOMPARE(m_form->serverBytes(), 0);
        else if (remake)
            QCOMPARE(m_form->serverBytes(), before);
        else
            QVERIFY(m_form->serverBytes() > 0 && m_form->serverBytes() < before);
    }
}

void TestIntermissionView::badSlidesAreSkipped()
{
    {
        QFile damaged(m_dir->filePath(QStringLiteral("1-damaged.png")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(500, '\x17'));
        QFile huge(m_dir->filePath(QStringLiteral("2-huge.png")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(hugePngHeader());
    }
    QImage good(64, 32, QImage::Format_RGB32);
    good.fill(Qt::red);
    QVERIFY(good.save(m_dir->filePath(QStringLiteral("3-good.png"))));

    testing::LogCapture log({QStringLiteral("oxel.show")});
    QSignalSpy skipped(m_view.get(), &IntermissionView::slideSkipped);
    m_intermission->setFolder(m_dir->path());
    show(Shown::Pause);
    QTRY_COMPARE(m_view->currentSlide(), QStringLiteral("3-good.png"));
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped[0][0].toString(), QStringLiteral("1-damaged.png"));
    QCOMPARE(skipped[1][0].toString(), QStringLiteral("2-huge.png"));
    QVERIFY(skipped[1][1].toString().contains(QLatin1String("10000 x 10000")));
    const QString logged = log.texts(QtWarningMsg, QStringLiteral("oxel.show")).join(QLatin1Char('\n'));
    QVERIFY(logged.contains(QLatin1String("1-damaged.png")));
    QVERIFY(logged.contains(QLatin1String("2-huge.png")));
    QTRY_VERIFY(near(centre(), Qt::red, 40));
    QVERIFY(m_view->heldSlides() <= 2);

    // The good one vanishes: the next turn finds nothing readable and shows
    // the time of day.
    QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("3-good.png"))));
    m_intermission->setSecondsPerSlide(1);
    show(Shown::Board);
    show(Shown::Pause);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->currentSlide().isEmpty(), 5000);
    QTRY_VERIFY(!boundsOf(onScreen(), [](QColor c) { return c == q(DigitsBack); }).isEmpty());
    QCOMPARE(m_view->heldSlides(), 0);
}

void TestIntermissionView::decodingRefusesWhatItCannotTake()
{
    const QSize screen(1024, 768);
    QCOMPARE(decodeSlide(m_dir->filePath(QStringLiteral("gone.png")), screen, Qt::black).problem,
             QStringLiteral("nicht mehr da"));
    QFile huge(m_dir->filePath(QStringLiteral("huge.png")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    huge.write(hugePngHeader());
    huge.close();
    const DecodedSlide refused = decodeSlide(huge.fileName(), screen, Qt::black);
    QVERIFY(refused.image.isNull());
    QVERIFY2(refused.problem.startsWith(QStringLiteral("zu groß")), qPrintable(refused.problem));

    // A transparent slide is laid on the screen colour, at the screen's size.
    QImage clear(100, 50, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QVERIFY(clear.save(m_dir->filePath(QStringLiteral("clear.png"))));
    const DecodedSlide laid =
        decodeSlide(m_dir->filePath(QStringLiteral("clear.png")), screen, q(ScreenColour));
    QCOMPARE(laid.image.size(), QSize(1024, 512));
    QCOMPARE(laid.image.pixelColor(10, 10), q(ScreenColour));
}

QTEST_MAIN(TestIntermissionView)
#include "tst_intermissionview.moc"
