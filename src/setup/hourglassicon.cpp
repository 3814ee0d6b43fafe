#include "setup/hourglassicon.h"

#include <QPainter>
#include <QPolygon>

namespace oxel {

QImage hourglassImage()
{
    // Colours of the classic sixteen-colour palette only, no antialiasing.
    const QColor black(0, 0, 0);
    const QColor brown(128, 128, 0);
    const QColor yellow(255, 255, 0);
    const QColor glass(192, 192, 192);
    const QColor white(255, 255, 255);

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The glass: two bulbs meeting at a narrow waist.
    // clang-format off
    const QPolygon bulbs({{8, 4}, {23, 4}, {23, 8}, {17, 15}, {17, 16}, {23, 23}, {23, 27},
                          {8, 27}, {8, 23}, {14, 16}, {14, 15}, {8, 8}});
    // clang-format on
    p.setPen(black);
    p.setBrush(glass);
    p.drawPolygon(bulbs);
    p.setPen(white);
    p.drawLine(10, 6, 10, 8);
    p.drawLine(10, 23, 10, 25);

    // Sand: a little left above, a heap below and a thread falling between.
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawPolygon(QPolygon({{12, 10}, {20, 10}, {16, 14}, {15, 14}}));
    p.drawPolygon(QPolygon({{15, 20}, {16, 20}, {22, 25}, {22, 26}, {9, 26}, {9, 25}}));
    p.fillRect(15, 15, 2, 5, yellow);

    // The wooden ends and the posts between them.
    p.setPen(black);
    p.setBrush(brown);
    p.drawRect(4, 1, 23, 3);
    p.drawRect(4, 27, 23, 3);
    p.fillRect(5, 5, 2, 22, brown);
    p.fillRect(25, 5, 2, 22, brown);
    return image;
}

QIcon hourglassIcon()
{
    return QIcon(QPixmap::fromImage(hourglassImage()));
}

} // namespace oxel
