/*
 * Every conversion goes through the one factor: at 96 dpi it is 1440 / 96 = 15, so 10 pixels are
 * 150 twips; at 144 dpi it is 10, so they are 100.
 */
#include "platform/gui/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace oxel {

double twipsPerPixel(const QScreen *screen)
{
    if (!screen && qGuiApp)
        screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? TwipsPerInch / dpi : 15.0;
}

int pixelsToTwips(int pixels, const QScreen *screen)
{
    return int(std::lround(pixels * twipsPerPixel(screen)));
}

int twipsToPixels(int twips, const QScreen *screen)
{
    // Rounds to the nearest pixel: at 15 twips per pixel, 100 twips are 6.67 and give 7.
    return int(std::lround(twipsToPixelsF(twips, screen)));
}

double twipsToPixelsF(double twips, const QScreen *screen)
{
    return twips / twipsPerPixel(screen);
}

} // namespace oxel
