#pragma once

// Draws a QR code as a black-on-white image with the quiet zone a reader
// needs around it.

#include <QImage>

namespace oxel {

class QrCode;

// Each module modulePixels square; a margin of quietModules light modules
// (four, as readers expect). A null image for a null code.
QImage qrImage(const QrCode &code, int modulePixels, int quietModules = 4);

} // namespace oxel
