#pragma once

// What the program knows of one screen of the desktop: the name the window
// system gives it (a connector such as "HDMI-1"), where it lies on the
// desktop in pixels, and whether it is the primary one.

#include <QRect>
#include <QString>

namespace oxel {

struct ScreenInfo
{
    QString name;
    QRect geometry;
    bool primary = false;

    bool operator==(const ScreenInfo &) const = default;
};

} // namespace oxel
