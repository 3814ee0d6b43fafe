#include "platform/x11/x11surface.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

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

    // Nothing is sent for a window that is gone, and nothing breaks.
    void aWindowGoneIsNotUsable()
    {
        X11Surface surface(0);
        QVERIFY(!surface.usable());
        send(surface, [](PaintTarget &target) { target.fill(QRect(0, 0, 10, 10), Qt::red); });
    }
};

QTEST_MAIN(TestX11Surface)
#include "tst_x11surface.moc"
