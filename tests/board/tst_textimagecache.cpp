/*
 * Checks TextImageCache by the image keys, byte counts and pixels it hands out. A QImage keeps its
 * cacheKey when it is copied and gets a new one when it is rendered again, so equal keys show that
 * an entry came from the cache and different keys that it had been dropped. The tests cover
 * eviction under a byte budget, the match between plain and opaque text, and a text too big to
 * keep.
 */
#include "board/textimagecache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

using namespace oxel;

namespace {

// A 96 dpi device: 300 points is the digit size of the largest layout on a
// 3840 x 2160 screen.
QImage device()
{
    // 3780 dots per metre times 0.0254 is 96 dots per inch, at which 300 points are 400 pixels.
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

const QString Texts[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                         QStringLiteral("8"), QStringLiteral("9"), QStringLiteral(":"), QStringLiteral(".")};

} // namespace

class TestTextImageCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourWalkStaysWithinBudget()
    {
        const QImage screen = device();
        const Rgb panel{0, 0, 90};
        TextImageCache cache;
        // Every step of the walk paints the whole set in a new colour.
        const int steps = 16;
        std::vector<std::vector<qint64>> keys(steps);
        qsizetype setBytes = 0;
        for (int step = 0; step < steps; ++step) {
            // Green runs from 0 to 240, so the 16 colours are distinct and stay within a byte.
            const Rgb colour{255, 16 * step, 0};
            setBytes = 0;
            for (const QString &text : Texts) {
                const QImage plain = cache.text(text, 300, colour, screen).image;
                const QImage laid = cache.opaqueText(text, 300, colour, panel, screen).image;
                // Plain images land on even indices and laid ones on odd; the n++ reads below rely
                // on this order.
                keys[size_t(step)].push_back(plain.cacheKey());
                keys[size_t(step)].push_back(laid.cacheKey());
                setBytes += plain.sizeInBytes() + laid.sizeInBytes();
                QVERIFY(cache.bytes() <= cache.budgetBytes());
            }
        }
        // Guards the test itself: if the walk fitted into the budget, nothing would have to be
        // evicted. setBytes holds the last step's set, taken as the size of every set.
        QVERIFY(setBytes * steps > 2 * cache.budgetBytes());

        // The last three colours are still at hand, the first long gone.
        for (int step = steps - 3; step < steps; ++step) {
            const Rgb colour{255, 16 * step, 0};
            size_t n = 0;
            for (const QString &text : Texts) {
                QCOMPARE(cache.text(text, 300, colour, screen).image.cacheKey(), keys[size_t(step)][n++]);
                QCOMPARE(cache.opaqueText(text, 300, colour, panel, screen).image.cacheKey(),
                         keys[size_t(step)][n++]);
            }
        }
        QVERIFY(cache.bytes() >= 3 * setBytes);
        // Comes after the checks on the last three colours because it renders the first colour
        // again, and storing that may push out older entries.
        QVERIFY(cache.text(Texts[0], 300, Rgb{255, 0, 0}, screen).image.cacheKey() != keys[0][0]);
        QVERIFY(cache.bytes() <= cache.budgetBytes());
    }

    void opaqueTextIsTextBlendedOverItsBackground()
    {
        const QImage screen = device();
        TextImageCache cache;
        for (const Rgb &colour : {Rgb{250, 250, 0}, Rgb{30, 200, 90}}) {
            const Rgb background{200, 100, 0};
            const TextImageCache::Entry plain = cache.text(QStringLiteral("8:"), 40, colour, screen);
            const TextImageCache::Entry laid =
                cache.opaqueText(QStringLiteral("8:"), 40, colour, background, screen);
            QCOMPARE(laid.offset, plain.offset);
            QImage blended(plain.image.size(), QImage::Format_RGB32);
            blended.fill(QColor(background.red, background.green, background.blue));
            // The temporary painter ends with this statement, so blended is finished before it is
            // compared.
            QPainter(&blended).drawImage(0, 0, plain.image);
            // QImage comparison also looks at the format, hence the conversion to that of blended.
            QCOMPARE(laid.image.convertToFormat(QImage::Format_RGB32), blended);
        }
    }

    void textLargerThanTheBudgetIsRenderedNotKept()
    {
        TextImageCache cache(1000);
        const TextImageCache::Entry entry =
            cache.text(QStringLiteral("8"), 100, Rgb{255, 255, 255}, device());
        QVERIFY(entry.image.sizeInBytes() > 1000);
        QImage blank(entry.image.size(), entry.image.format());
        blank.fill(Qt::transparent);
        // An empty image of the right size would pass the size check, so this shows that the glyph
        // was really drawn.
        QVERIFY(entry.image != blank);
        QCOMPARE(cache.bytes(), qsizetype(0));
    }
};

QTEST_MAIN(TestTextImageCache)
#include "tst_textimagecache.moc"
