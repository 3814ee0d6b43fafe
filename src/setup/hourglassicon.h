#pragma once

// The setup window's icon: a 32 x 32 hourglass in the sixteen classic
// colours, drawn here so the program carries no image files.

#include <QIcon>
#include <QImage>

namespace oxel {

QImage hourglassImage();
QIcon hourglassIcon();

} // namespace oxel
