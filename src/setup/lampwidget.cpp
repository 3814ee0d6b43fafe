/*
 * Shows a filled circle in the stored colour; setting a different colour stores it and schedules
 * the repaint.
 */
#include "setup/lampwidget.h"

#include <QPainter>

namespace oxel {

LampWidget::LampWidget(QWidget *parent)
    : QWidget(parent)
{
}

void LampWidget::setColour(Rgb colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void LampWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(m_colour.red, m_colour.green, m_colour.blue));
    // The pixel taken off keeps the antialiased outline, half a pixel in, inside the widget.
    const int side = qMin(width(), height()) - 1;
    painter.drawEllipse(QRectF(0.5, 0.5, side - 0.5, side - 0.5));
}

} // namespace oxel
