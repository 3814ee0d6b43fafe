#include "board/textimagecache.h"

#include "platform/displayfont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace oxel {

const TextImageCache::Entry &TextImageCache::text(const QString &text, double points, Rgb colour,
                                                  const QPaintDevice &device)
{
    if (device.logicalDpiX() != m_dpiX || device.logicalDpiY() != m_dpiY) {
        m_entries.clear();
        m_dpiX = device.logicalDpiX();
        m_dpiY = device.logicalDpiY();
    }
    Key key{text, points, colour};
    if (const auto it = m_entries.constFind(key); it != m_entries.cend())
        return *it;
    if (m_entries.size() >= MaxEntries)
        m_entries.clear();

    const QFont font = DisplayFont(points);
    const QFontMetricsF metrics(font, &device);
    Entry entry;
    entry.advance = metrics.horizontalAdvance(text);
    const QRect ink = metrics.tightBoundingRect(text).translated(0, metrics.ascent()).toAlignedRect();
    if (!ink.isEmpty()) {
        const QRect box = ink.adjusted(-2, -2, 2, 2);
        entry.offset = box.topLeft();
        entry.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        entry.image.setDotsPerMeterX(qRound(m_dpiX / 0.0254));
        entry.image.setDotsPerMeterY(qRound(m_dpiY / 0.0254));
        entry.image.fill(Qt::transparent);
        QPainter painter(&entry.image);
        painter.setFont(font);
        painter.setPen(QColor(colour.red, colour.green, colour.blue));
        painter.drawText(QPointF(-box.left(), metrics.ascent() - box.top()), text);
    }
    return *m_entries.insert(std::move(key), std::move(entry));
}

} // namespace oxel
