/*
 * Paints a two-tone outline and sets the caption into a gap in its top edge.
 */
#include "setup/setupframe.h"

#include <QPainter>

namespace oxel {

namespace {
constexpr int CaptionIndent = 8;
} // namespace

SetupFrame::SetupFrame(const QString &caption, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
{
    setAutoFillBackground(true);
}

void SetupFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // A text height of 14 puts the edge at y 7, through the caption's middle.
    const int lineY = metrics.height() / 2;
    // Two pixels short: drawRect() paints one beyond the size, and the light copy is shifted by
    // another.
    const QRect outline(0, lineY, width() - 2, height() - lineY - 2);

    // Etched: a dark line with a light one beside it.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(outline);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(outline.translated(1, 1));

    if (m_caption.isEmpty())
        return;
    const QRect captionRect(CaptionIndent, 0, metrics.horizontalAdvance(m_caption), metrics.height());
    // Clears both lines behind the text.
    painter.fillRect(captionRect, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

} // namespace oxel
