#pragma once

// Decodes one slide for the display, off the GUI thread: scaled to fit a
// screen (never stretched), laid on the screen's colour so it is opaque.
// A damaged, vanished or huge file gives a reason instead of a picture, and
// a huge one costs no more than its header: files past MaxSourcePixels are
// read only where the format can decode them at the smaller size (JPEG,
// SVG), and skipped otherwise.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace oxel {

struct DecodedSlide
{
    QImage image; // null when it could not be read
    // The same at most PreviewSize, for the monitor window: the display's
    // picture may live on the X server only.
    QImage preview;
    QString problem;
};

inline constexpr QSize PreviewSize{960, 540};

// 40 megapixels: an 8K picture and then some; a 100-megapixel PNG would
// take 400 MB to decode.
inline constexpr qint64 MaxSourcePixels = 40'000'000;

DecodedSlide decodeSlide(const QString &path, QSize fit, QColor background);

} // namespace oxel
