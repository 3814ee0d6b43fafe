#pragma once

// Texts of the display window rendered once into images: digits hundreds of
// pixels tall are rasterised from their outlines on every paint otherwise,
// which costs milliseconds a frame.

#include "board/rgb.h"

#include <QHash>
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

    // The text in the display font at `points`, as painted on `device`.
    // The reference is valid until the next call.
    const Entry &text(const QString &text, double points, Rgb colour, const QPaintDevice &device);
    // The same text already laid over an opaque background: copying it costs
    // less than blending, where nothing else shares its pixels.
    const Entry &opaqueText(const QString &text, double points, Rgb colour, Rgb background,
                            const QPaintDevice &device);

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

    const Entry &lookUp(Key key, const QPaintDevice &device);

    // Colour walks make a new entry per step and colour; start over rather
    // than grow without bound.
    static constexpr qsizetype MaxEntries = 256;

    QHash<Key, Entry> m_entries;
    int m_dpiX = 0;
    int m_dpiY = 0;
};

} // namespace oxel
