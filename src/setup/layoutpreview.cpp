/*
 * Draws a miniature of one layout from a shared table of placeholders and turns mouse releases
 * into signals. Each widget picks the rows with its own preview number and works out their
 * rectangles through rectOf(), for painting and hit testing alike. Painting walks the table
 * forwards and clicks walk it backwards, so the placeholder seen on top is the one hit. The
 * colours are held by reference: they must outlive the widget, and a change to them shows after an
 * update() from outside.
 */
#include "setup/layoutpreview.h"

#include "platform/gui/twips.h"
#include "setup/layoutchooser.h"
#include "setup/previewcolours.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace oxel {

namespace {

constexpr bool D = true;  // digit placeholder digitPlaceholder
constexpr bool C = false; // caption placeholder captionPlaceholder

// In painting order; a later placeholder lies above an earlier one.
// clang-format off
constexpr std::array<LayoutPreview::Placeholder, 29> Table{{
    {0, C, 0, 90, 120, 915, 135, 6, false, false},
    {0, D, 1, 30, 270, 1035, 375, 14.25, true, false},
    {1, C, 1, 120, 0, 855, 135, 6, false, false},
    {1, D, 3, 90, 120, 915, 255, 11.25, true, false},
    {1, C, 2, 120, 360, 855, 135, 6, false, false},
    {1, D, 4, 90, 480, 915, 255, 11.25, true, false},
    {2, C, 3, 240, -60, 615, 135, 6, false, false},
    {2, D, 0, 210, 60, 735, 195, 9, true, false},
    {2, C, 4, 240, 240, 615, 135, 6, false, false},
    {2, D, 2, 210, 360, 735, 195, 9, true, false},
    {2, C, 5, 240, 540, 615, 135, 6, false, false},
    {2, D, 6, 210, 660, 735, 195, 9, true, false},
    {3, C, 6, 60, 0, 975, 135, 6, true, false},
    {3, C, 7, 60, 180, 375, 135, 6, false, false},
    {3, C, 8, 600, 180, 375, 135, 6, false, false},
    {3, D, 11, 60, 360, 450, 165, 6.75, false, true},
    {3, D, 10, 600, 360, 450, 165, 6.75, false, true},
    {4, C, 9, 60, 60, 435, 135, 6, false, false},
    {4, C, 10, 600, 60, 435, 135, 6, false, false},
    {4, D, 5, 60, 210, 450, 165, 6.75, false, true},
    {4, D, 7, 600, 210, 450, 165, 6.75, false, true},
    {4, C, 11, 60, 360, 435, 135, 6, false, false},
    {4, C, 12, 600, 360, 435, 135, 6, false, false},
    {4, D, 8, 60, 510, 450, 165, 6.75, false, true},
    {4, D, 9, 600, 510, 450, 165, 6.75, false, true},
    {5, C, 13, 60, 0, 975, 135, 6, true, false},
    {5, D, 14, 210, 240, 720, 270, 11.25, false, true},
    {5, D, 12, 60, 540, 450, 165, 6.75, false, true},
    {5, D, 13, 600, 540, 450, 165, 6.75, false, true},
}};
// clang-format on

QColor toColor(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

} // namespace

std::span<const LayoutPreview::Placeholder> LayoutPreview::placeholders()
{
    return Table;
}

LayoutPreview::LayoutPreview(int k, const PreviewColours &colours, QWidget *parent)
    : QWidget(parent)
    , m_index(k)
    , m_colours(colours)
{
}

// Caption numbers count from 1 within the layout. Slot 4 stands in preview 2, whose first slot is
// 3, so it reads "Text 2".
QString LayoutPreview::text(const Placeholder &p) const
{
    if (p.digit)
        return QStringLiteral("888888");
    // A caption placeholder names the edit box that edits its slot.
    return QStringLiteral("Text %1").arg(p.index - LayoutChooser::firstSlot(p.preview) + 1);
}

QFont LayoutPreview::font(const Placeholder &p) const
{
    // Qt takes the first family in the list that is installed, so the text width can differ
    // between systems.
    QFont f;
    f.setFamilies(p.digit ? QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                        QStringLiteral("DejaVu Sans Condensed")}
                          : QStringList{QStringLiteral("Palatino Linotype"), QStringLiteral("Palatino"),
                                        QStringLiteral("DejaVu Serif Condensed")});
    f.setBold(true);
    f.setPointSizeF(p.points);
    return f;
}

QRect LayoutPreview::rectOf(const Placeholder &p) const
{
    const QPoint at(twipsToPixels(p.left), twipsToPixels(p.top));
    // Such rows ignore the table's width and height: the rectangle grows or shrinks with the font
    // actually found, so a fixed rectangle cannot cut the digits off.
    if (p.fitsText) {
        const QFontMetrics metrics(font(p), this);
        return QRect(at, QSize(metrics.horizontalAdvance(text(p)), metrics.height()));
    }
    return QRect(at, QSize(twipsToPixels(p.width), twipsToPixels(p.height)));
}

// Matches preview, kind and index together, since digit and caption indices overlap. Digit
// placeholder 5 is found in preview 4; the other five previews return a null rectangle for it.
QRect LayoutPreview::placeholderRect(bool digit, int i) const
{
    for (const Placeholder &p : Table)
        if (p.preview == m_index && p.digit == digit && p.index == i)
            return rectOf(p);
    return {};
}

QRect LayoutPreview::digitPlaceholderRect(int i) const
{
    return placeholderRect(true, i);
}

QRect LayoutPreview::captionPlaceholderRect(int i) const
{
    return placeholderRect(false, i);
}

void LayoutPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), toColor(m_colours.previewBox(m_index).backColor));
    // Table order matters because rectangles overlap. In preview 2, caption 3 reaches from -60 to
    // 75 twips and digit 0 starts at 60, so the digit's background covers the caption's lower
    // edge.
    for (const Placeholder &p : Table) {
        if (p.preview != m_index)
            continue;
        const PreviewElement &colours =
            p.digit ? m_colours.digitPlaceholder(p.index) : m_colours.captionPlaceholder(p.index);
        const QRect r = rectOf(p);
        painter.fillRect(r, toColor(colours.backColor));
        painter.setFont(font(p));
        painter.setPen(toColor(colours.foreColor));
        painter.drawText(r, int((p.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop), text(p));
    }
}

void LayoutPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending mouse events to the widget where the button went down, so a release can
    // arrive from outside. Dragging off the box before letting go thus cancels the click.
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !rect().contains(at))
        return;
    // The topmost placeholder under the pointer takes the click.
    for (auto p = Table.rbegin(); p != Table.rend(); ++p) {
        if (p->preview != m_index || !rectOf(*p).contains(at))
            continue;
        // A caption placeholder ends the search too, but without a signal; falling through to
        // boxClicked() would make it choose the layout.
        if (p->digit)
            Q_EMIT digitPlaceholderClicked(p->index);
        return;
    }
    Q_EMIT boxClicked(m_index);
}

} // namespace oxel
