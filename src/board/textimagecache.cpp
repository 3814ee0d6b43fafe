#include "board/textimagecache.h"

#include "platform/displayfont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace oxel {

const TextImageCache::Entry &TextImageCache::text(const QString &text, double points, Rgb colour,
                                                  const QPaintDevice &device)
{
    return lookUp(Key{text, points, colour, false, Rgb{}}, device);
}

const TextImageCache::Entry &TextImageCache::opaqueText(const QString &text, double points, Rgb colour,
                                                        Rgb background, const QPaintDevice &device)
{
    return lookUp(Key{text, points, colour, true, background}, device);
}

const TextImageCache::Entry &TextImageCache::lookUp(Key key, const QPaintDevice &device)
{
    if (device.logicalDpiX() != m_dpiX || device.logicalDpiY() != m_dpiY) {
        m_entries.clear();
        m_dpiX = device.logicalDpiX();
        m_dpiY = device.logicalDpiY();
    }
    if (const auto it = m_entries.constFind(key); it != m_entries.cend())
        return *it;
    if (m_entries.size() >= MaxEntries)
        m_entries.clear();

    const QFont font = DisplayFont(key.points);
    const QFontMetricsF metrics(font, &device);
    Entry entry;
    entry.advance = metrics.horizontalAdvance(key.text);
    const QRect ink = metrics.tightBoundingRect(key.text).translated(0, metrics.ascent()).toAlignedRect();
    if (!ink.isEmpty()) {
        const QRect box = ink.adjusted(-2, -2, 2, 2);
        entry.offset = box.topLeft();
        entry.image = QImage(box.size(), key.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        entry.image.setDotsPerMeterX(qRound(m_dpiX / 0.0254));
        entry.image.setDotsPerMeterY(qRound(m_dpiY / 0.0254));
        if (key.opaque)
            entry.image.fill(QColor(key.background.red, key.background.green, key.background.blue));
        else
            entry.image.fill(Qt::transparent);
        QPainter painter(&entry.image);
        painter.setFont(font);
        painter.setPen(QColor(key.colour.red, key.colour.green, key.colour.blue));
        painter.drawText(QPointF(-box.left(), metrics.ascent() - box.top()), key.text);
    }
    return *m_entries.insert(std::move(key), std::move(entry));
}

} // namespace oxel
