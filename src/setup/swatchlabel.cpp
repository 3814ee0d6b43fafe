/*
 * Paints a solid colour field with a black outline and emits clicked for a left-button release
 * inside it.
 */
#include "setup/swatchlabel.h"

#include <QMouseEvent>
#include <QPainter>

namespace oxel {

SwatchLabel::SwatchLabel(Rgb colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setCursor(Qt::PointingHandCursor);
}

void SwatchLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(m_colour.red, m_colour.green, m_colour.blue));
    // The pen straddles its path, so moving in by half its width keeps the outline inside the
    // widget.
    const int half = OutlineWidth / 2;
    painter.setPen(QPen(Qt::black, OutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(half, half, -half, -half));
}

void SwatchLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the swatch before the release cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

} // namespace oxel
