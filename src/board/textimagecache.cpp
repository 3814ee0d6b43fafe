/*
 * Renders a text once into an image and hands out copies of the cached entry. Both public lookups
 * try their key first and, on a miss, make the image and keep it; the opaque variant gets its
 * source through the transparent one, so one miss there can fill two entries. The cache holds
 * images for one device resolution at a time.
 */
#include "board/textimagecache.h"

#include "platform/gui/displayfont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace oxel {

TextImageCache::TextImageCache(qsizetype budgetBytes)
    : m_entries(budgetBytes)
{
}

const TextImageCache::Entry *TextImageCache::find(const Key &key, const QPaintDevice &device)
{
    // Keys carry no resolution, so a change of DPI drops every entry. This must run before
    // render(), which reads the stored DPI.
    if (device.logicalDpiX() != m_dpiX || device.logicalDpiY() != m_dpiY) {
        m_entries.clear();
        m_dpiX = device.logicalDpiX();
        m_dpiY = device.logicalDpiY();
    }
    return m_entries.object(key);
}

void TextImageCache::keep(const Key &key, const Entry &entry)
{
    // A blank still costs its bookkeeping, so it counts a byte.
    const qsizetype cost = std::max<qsizetype>(entry.image.sizeInBytes(), 1);
    // QCache deletes an object costing more than its whole budget at once, so such an entry is not
    // even copied.
    if (cost <= m_entries.maxCost())
        m_entries.insert(key, new Entry(entry), cost);
}

TextImageCache::Entry TextImageCache::text(const QString &text, double points, Rgb colour,
                                           const QPaintDevice &device)
{
    const Key key{text, points, colour, false, Rgb{}};
    if (const Entry *cached = find(key, device))
        return *cached;
    Entry entry = render(key, device);
    keep(key, entry);
    return entry;
}

TextImageCache::Entry TextImageCache::opaqueText(const QString &text, double points, Rgb colour,
                                                 Rgb background, const QPaintDevice &device)
{
    const Key key{text, points, colour, true, background};
    if (const Entry *cached = find(key, device))
        return *cached;
    // Blended from the transparent image by the same drawImage that paints
    // it, not drawn anew: text drawn on an opaque image may be
    // gamma-corrected and come out a few levels off.
    Entry entry = this->text(text, points, colour, device);
    // A blank has no image to lay over a background; its advance is kept unchanged.
    if (!entry.image.isNull()) {
        QImage laid(entry.image.size(), QImage::Format_RGB32);
        laid.setDotsPerMeterX(entry.image.dotsPerMeterX());
        laid.setDotsPerMeterY(entry.image.dotsPerMeterY());
        laid.fill(QColor(background.red, background.green, background.blue));
        QPainter painter(&laid);
        painter.drawImage(0, 0, entry.image);
        painter.end();
        entry.image = std::move(laid);
    }
    keep(key, entry);
    return entry;
}

TextImageCache::Entry TextImageCache::render(const Key &key, const QPaintDevice &device) const
{
    const QFont font = displayFont(key.points);
    const QFontMetricsF metrics(font, &device);
    Entry entry;
    entry.advance = metrics.horizontalAdvance(key.text);
    const qreal baseline = qRound(metrics.ascent());
    const QRect ink = metrics.tightBoundingRect(key.text).translated(0, baseline).toAlignedRect();
    if (ink.isEmpty())
        return entry;
    const QRect box = ink.adjusted(-2, -2, 2, 2);
    entry.offset = box.topLeft();
    entry.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    // Dots per metre from dots per inch: 96 / 0.0254 rounds to 3780. With it the point size gives
    // the same pixel size here as on the device.
    entry.image.setDotsPerMeterX(qRound(m_dpiX / 0.0254));
    entry.image.setDotsPerMeterY(qRound(m_dpiY / 0.0254));
    entry.image.fill(Qt::transparent);
    QPainter painter(&entry.image);
    painter.setFont(font);
    painter.setPen(QColor(key.colour.red, key.colour.green, key.colour.blue));
    // Shifts the text so that the box's corner falls on pixel 0,0: with the baseline at 80 and the
    // box top at 18, it is drawn at 62.
    painter.drawText(QPointF(-box.left(), baseline - box.top()), key.text);
    return entry;
}

} // namespace oxel
