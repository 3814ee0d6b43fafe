#pragma once

// Texts of the display window rendered once into images: digits hundreds of
// pixels tall are rasterised from their outlines on every paint otherwise,
// which costs milliseconds a frame.

#include "board/rgb.h"

#include <QCache>
#include <QImage>
#include <QString>

class QPaintDevice;

namespace oxel {

class TextImageCache
{
public:
    struct Entry
    {
        // The text's ink with a margin for antialiasing; null for a text
        // that leaves no ink (a blank).
        QImage image;
        // Where the image's top left lies relative to the top left of the
        // text's line box (left end of its advance, top of the line).
        QPoint offset;
        qreal advance = 0;
    };

    // The digits 0 to 9 and the separators of the largest layout on a
    // 3840 x 2160 screen take 3.4 MB a colour, 6.8 MB with their opaque
    // copies: room for three colours. A colour walk makes new entries at
    // every step and evicts the least recently used.
    static constexpr qsizetype DefaultBudgetBytes = 24 * 1024 * 1024;

    explicit TextImageCache(qsizetype budgetBytes = DefaultBudgetBytes);

    // The text in the display font at `points`, as painted on `device`.
    // A text too large for the whole budget is rendered and not kept.
    Entry text(const QString &text, double points, Rgb colour, const QPaintDevice &device);
    // The same text already laid over an opaque background, pixel for pixel
    // what blending text() over it gives: copying it costs less than
    // blending, where nothing else shares its pixels.
    Entry opaqueText(const QString &text, double points, Rgb colour, Rgb background,
                     const QPaintDevice &device);

    // Bytes of the images held, never more than the budget.
    qsizetype bytes() const { return m_entries.totalCost(); }
    qsizetype budgetBytes() const { return m_entries.maxCost(); }

private:
    struct Key
    {
        QString text;
        double points = 0;
        Rgb colour;
        bool opaque = false;
        Rgb background;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.points, key.colour.red, key.colour.green, key.colour.blue,
                              key.opaque, key.background.red, key.background.green, key.background.blue);
        }
    };

    const Entry *find(const Key &key, const QPaintDevice &device);
    void keep(const Key &key, const Entry &entry);
    Entry render(const Key &key, const QPaintDevice &device) const;

    // Least recently used first out, costed by image bytes.
    QCache<Key, Entry> m_entries;
    int m_dpiX = 0;
    int m_dpiY = 0;
};

} // namespace oxel
