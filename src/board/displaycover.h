#pragma once

// What the display shows instead of the board between races (slides, a
// message, the time of day, black). The display and the monitor window ask
// it whether it covers the board and let it paint the whole picture; the
// board goes on taking frames beneath, so it shows at once when the cover
// goes.

#include "platform/gui/painttarget.h"

#include <QObject>
#include <QRect>

class QPainter;

namespace oxel {

class DisplayCover : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool covers() const = 0;
    // The display's picture on a canvas of device pixels at `ratio` device
    // pixels a logical one. Its size is the size the cover prepares its
    // pictures for.
    virtual void paint(PaintTarget &target, const QRect &canvas, qreal ratio) = 0;
    // The same picture scaled onto another canvas (the monitor window).
    virtual void paintPreview(QPainter &painter, const QRect &canvas, qreal ratio) = 0;
    // Where the display's big pictures may be kept from now on (the X
    // server behind the display's paint target), or none: pictures kept by
    // the one before are given back to it now.
    virtual void setKeeper(PictureKeeper *keeper) { Q_UNUSED(keeper) }

Q_SIGNALS:
    // The picture changed (or covers() did): paint it anew.
    void changed();
};

} // namespace oxel
