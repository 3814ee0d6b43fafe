/*
 * Fills the whole image white first and then paints only the dark modules as black squares, so
 * light modules and the margin need no drawing of their own.
 */
#include "webmenu/qrimage.h"

#include "webmenu/qrcode.h"

#include <QPainter>

namespace oxel {

QImage qrImage(const QrCode &code, int modulePixels, int quietModules)
{
    if (code.isNull() || modulePixels < 1)
        return QImage();
    // Version 1 has 21 modules: with a margin of 4 and 10 pixels each, (21 + 8) * 10 = 290.
    const int side = (code.size() + 2 * quietModules) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.dark(x, y))
                painter.fillRect((x + quietModules) * modulePixels, (y + quietModules) * modulePixels,
                                 modulePixels, modulePixels, Qt::black);
        }
    }
    return image;
}

} // namespace oxel
