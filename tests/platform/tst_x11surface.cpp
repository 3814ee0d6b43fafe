#include "platform/x11/x11surface.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <random>

using namespace oxel;

namespace {

// A window that Qt never paints: what it shows is what the surface sent.
class Bare : public QWidget
{
public:
    Bare()
    {
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowFlags(Qt::FramelessWindowHint);
        resize(320, 240);
    }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent *) override {}
};

QImage onScreen(const QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The same operations painted with a QPainter, as every other window has them.
QImage reference(QSize size, const std::function<void(PaintTarget &)> &paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    PainterTarget target(painter);
    paint(target);
    return image;
}

QImage noise(QSize size, QImage::Format format, unsigned seed)
{
    QImage image(size, format);
    std::minstd_rand random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = format == QImage::Format_RGB32 ? 255 : int(random() % 256);
            line[x] =
                qPremultiply(qRgba(int(random() % 256), int(random() % 256), int(random() % 256), alpha));
        }
    }
    return image;
}

// How far apart two pictures of one size are at most, in any channel.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = a.size() == b.size() ? 0 : 256;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            most = std::max({most, std::abs(qRed(la[x]) - qRed(lb[x])),
                             std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x]))});
    }
    return most;
}

} // namespace

class TestX11Surface : public QObject
{
    Q_OBJECT

private:
    Bare m_window;

    void send(X11Surface &surface, const std::function<void(PaintTarget &)> &paint)
    {
        paint(surface.begin());
        surface.end();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // A request the server refuses only shows as a warning of Qt's.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("XCB error"))); }

    // Fills, copies of opaque pictures (whole and in part) and blends over
    // both, one over another: the window shows what a QPainter gives, pixel
    // for pixel.
    void showsWhatAPainterGives()
    {
        X11Surface surface(m_window.winId());
        QVERIFY2(surface.usable(), surface.why());
        const QImage opaque = noise({60, 40}, QImage::Format_RGB32, 1);
        const QImage glass = noise({50, 50}, QImage::Format_ARGB32_Premultiplied, 2);
        auto paint = [&](PaintTarget &target) {
            target.fill(QRect(0, 0, 320, 240), QColor(10, 20, 30));
            target.fill(QRect(20, 20, 100, 80), QColor(200, 100, 0));
            target.copy(QRect(30, 30, 60, 40), opaque, QPoint(30, 30));
            target.copy(QRect(150, 10, 20, 15), opaque, QPoint(140, 5));
            target.copy(QRect(290, 200, 30, 40), opaque, QPoint(290, 200));
            target.blend(QRect(60, 50, 50, 50), glass, QPoint(60, 50));
            target.blend(QRect(70, 60, 30, 30), glass, QPoint(65, 55));
            target.fill(QRect(200, 100, 40, 40), QColor(0, 0, 250));
            target.blend(QRect(210, 110, 30, 30), glass, QPoint(200, 100));
        };
        send(surface, paint);
        QTRY_COMPARE(onScreen(m_window), reference(m_window.size(), paint));

        // A repaint of part of it leaves the rest as it was.
        auto part = [&](PaintTarget &target) { target.fill(QRect(25, 25, 10, 10), QColor(1, 2, 3)); };
        send(surface, part);
        QTRY_COMPARE(onScreen(m_window), reference(m_window.size(), [&](PaintTarget &target) {
                         paint(target);
                         part(target);
                     }));
    }

    // Pictures are kept on the server up to the budget, the least recently
    // used first out, and one let go is sent again when next used.
    void keepsPicturesWithinItsBudget()
    {
        const QSize size(40, 30);
        const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
        X11Surface surface(m_window.winId(), 3 * bytes);
        QVERIFY2(surface.usable(), surface.why());
        std::vector<QImage> pictures;
        pictures.reserve(5);
        for (unsigned i = 0; i < 5; ++i)
            pictures.push_back(noise(size, QImage::Format_RGB32, 10 + i));
        auto show = [&](size_t i) {
            return [&, i](PaintTarget &target) {
                target.fill(QRect(0, 0, 320, 240), Qt::white);
                target.copy(QRect(QPoint(int(i) * 50, 0), size), pictures[i], QPoint(int(i) * 50, 0));
            };
        };
        for (const size_t i : {0, 1, 2, 3, 4, 0, 2}) {
            send(surface, show(i));
            QVERIFY(surface.keptBytes() <= 3 * bytes);
            QTRY_COMPARE(onScreen(m_window), reference(m_window.size(), show(i)));
        }
        QCOMPARE(surface.keptBytes(), 3 * bytes);
    }

    // A picture larger than the server takes in one request arrives whole.
    void sendsALargePictureInParts()
    {
        X11Surface surface(m_window.winId());
        QVERIFY2(surface.usable(), surface.why());
        // 17.6 MB: over the largest request of a server with big requests.
        const QImage large = noise({2100, 2100}, QImage::Format_RGB32, 3);
        const QPoint at(-1800, -1900); // its bottom right corner in the window
        auto paint = [&](PaintTarget &target) {
            target.copy(QRect(0, 0, 300, 200), large, at);
            target.fill(QRect(300, 0, 20, 240), Qt::red);
            target.fill(QRect(0, 200, 300, 40), Qt::red);
        };
        send(surface, paint);
        QTRY_COMPARE(onScreen(m_window), reference(m_window.size(), paint));
    }

    // Pictures kept for a painter and the server's cross-fade between two
    // of them (of the same size, and of other sizes with the background
    // around): the window shows what a QPainter gives with the pictures
    // themselves, exactly for a copy and the fade's end, within the fade's
    // rounding of the opacity in between.
    void fadesBetweenKeptPictures_data()
    {
        QTest::addColumn<QRect>("fromRect");
        QTest::addColumn<QRect>("toRect");
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("tolerance");
        const QRect same(40, 30, 200, 150);
        QTest::newRow("same place, start") << same << same << 0.0 << 0;
        QTest::newRow("same place, a third") << same << same << 0.33 << 2;
        QTest::newRow("same place, end") << same << same << 1.0 << 0;
        QTest::newRow("wide to tall, half") << QRect(10, 60, 300, 100) << QRect(110, 5, 100, 230) << 0.5 << 2;
        QTest::newRow("wide to tall, end") << QRect(10, 60, 300, 100) << QRect(110, 5, 100, 230) << 1.0 << 0;
    }
    void fadesBetweenKeptPictures()
    {
        QFETCH(QRect, fromRect);
        QFETCH(QRect, toRect);
        QFETCH(double, t);
        QFETCH(int, tolerance);
        X11Surface surface(m_window.winId());
        QVERIFY2(surface.keepsPictures(), "no RENDER on this server");
        const QImage from = noise(fromRect.size(), QImage::Format_RGB32, 20);
        const QImage to = noise(toRect.size(), QImage::Format_RGB32, 21);
        const KeptPicture keptFrom = surface.keep(from);
        const KeptPicture keptTo = surface.keep(to);
        QVERIFY(!keptFrom.isNull() && !keptTo.isNull());
        // What the keeper holds is what it was given.
        QCOMPARE(keptTo.image(), to);
        const QColor background(0, 0, 128);
        const QRect area = fromRect | toRect;
        send(surface, [&](PaintTarget &target) {
            target.fill(m_window.rect(), Qt::white);
            target.fadeKept(area, background, keptFrom, fromRect, keptTo, toRect, t);
            target.copyKept(QRect(0, 0, 30, 20), keptTo, QPoint(-5, -5));
        });
        const QImage expected = reference(m_window.size(), [&](PaintTarget &target) {
            target.fill(m_window.rect(), Qt::white);
            target.copy(area, fadePicture(area, background, from, fromRect, to, toRect, t), area.topLeft());
            target.copy(QRect(0, 0, 30, 20), to, QPoint(-5, -5));
        });
        QTRY_VERIFY(largestDifference(onScreen(m_window), expected) <= tolerance);
    }

    // Kept pictures count until they are given back, a fade's work area
    // while fades go on; then the server holds what it held before.
    void keptPicturesAreGivenBack()
    {
        X11Surface surface(m_window.winId());
        QVERIFY2(surface.keepsPictures(), "no RENDER on this server");
        const QImage picture = noise({100, 50}, QImage::Format_RGB32, 30);
        send(surface, [&](PaintTarget &target) { target.copy(QRect(0, 0, 100, 50), picture, QPoint()); });
        const qsizetype board = surface.keptBytes();
        const qsizetype one = qsizetype(100) * 50 * 4;
        KeptPicture a = surface.keep(picture);
        KeptPicture b = surface.keep(noise({100, 50}, QImage::Format_RGB32, 31));
        QCOMPARE(surface.keptBytes(), board + 2 * one);
        const QRect area(0, 0, 100, 50);
        send(surface, [&](PaintTarget &target) { target.fadeKept(area, Qt::black, a, area, b, area, 0.5); });
        QCOMPARE(surface.keptBytes(), board + 3 * one);
        send(surface, [&](PaintTarget &target) { target.copyKept(area, b, QPoint()); });
        QCOMPARE(surface.keptBytes(), board + 2 * one);
        a.reset();
        QCOMPARE(surface.keptBytes(), board + one);
        {
            // A move gives nothing back; the last owner does.
            const KeptPicture moved = std::move(b);
            QCOMPARE(surface.keptBytes(), board + one);
        }
        QCOMPARE(surface.keptBytes(), board);
        // A painter reads a kept picture back; one given back paints nothing.
        QVERIFY(a.image().isNull());
    }

    // Nothing is sent for a window that is gone, and nothing breaks.
    void aWindowGoneIsNotUsable()
    {
        X11Surface surface(0);
        QVERIFY(!surface.usable());
        QVERIFY(!surface.keepsPictures());
        QVERIFY(surface.keep(noise({4, 4}, QImage::Format_RGB32, 4)).isNull());
        send(surface, [](PaintTarget &target) { target.fill(QRect(0, 0, 10, 10), Qt::red); });
    }
};

QTEST_MAIN(TestX11Surface)
#include "tst_x11surface.moc"
