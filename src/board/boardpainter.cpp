#include "board/boardpainter.h"

#include "board/displaylook.h"
#include "platform/gui/twips.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace oxel {

namespace {

QColor toQColor(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

int panelOf(ElementId id)
{
    return id.index / Board::CellsPerLine;
}

bool isCell(ElementId id)
{
    return id.kind == ElementKind::Cell || id.kind == ElementKind::Separator;
}

// A panel is painted with its cells on it, and every element's text is cut
// at its box: the look must stack and clip that way for this painter.
static_assert(stackingLevel(ElementKind::Panel) >= 0 &&
              stackingLevel(ElementKind::Panel) < stackingLevel(ElementKind::Cell) &&
              stackingLevel(ElementKind::Panel) < stackingLevel(ElementKind::Separator));
static_assert(stackingLevel(ElementKind::Caption) >= 0 && stackingLevel(ElementKind::Footer) >= 0);
static_assert(std::all_of(DisplayStacking.begin(), DisplayStacking.end(), clipsItsBox));

} // namespace

BoardPainter::BoardPainter(const Board &board, TextImageCache &texts)
    : m_board(board)
    , m_texts(texts)
{
}

QRect BoardPainter::boardRect(const Element &e, const Canvas &canvas) const
{
    auto pixels = [&](double twips) {
        return int(std::lround(twipsToPixelsF(twips, canvas.screen) * canvas.scale));
    };
    const int left = pixels(e.left);
    const int top = pixels(e.top);
    const int right = pixels(double(e.left) + e.width);
    const int bottom = pixels(double(e.top) + e.height);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect BoardPainter::elementRect(ElementId id, const Canvas &canvas) const
{
    const Element &e = m_board[id];
    switch (id.kind) {
    case ElementKind::Window: return canvas.rect;
    case ElementKind::Panel:
    case ElementKind::Caption:
    case ElementKind::Footer: return boardRect(e, canvas);
    case ElementKind::Cell:
    case ElementKind::Separator:
        return boardRect(e, canvas).translated(boardRect(m_board[panelId(panelOf(id))], canvas).topLeft());
    }
    return QRect();
}

BoardPainter::Painting BoardPainter::painting(ElementId id, const Canvas &canvas) const
{
    const Element &e = m_board[id];
    Painting p;
    if (id.kind == ElementKind::Window) {
        p.rect = canvas.rect;
        return p;
    }
    if (!e.visible)
        return p;
    const QRect box = elementRect(id, canvas);
    const bool cell = isCell(id);
    QRect clip = box;
    if (cell) {
        const Element &panel = m_board[panelId(panelOf(id))];
        if (!panel.visible)
            return p;
        clip &= boardRect(panel, canvas);
    }
    if (id.kind != ElementKind::Panel && !e.caption.isEmpty()) {
        const TextImageCache::Entry text =
            m_texts.text(e.caption, e.fontSize * canvas.scale, e.foreColor, *canvas.device);
        // Like a label: at the top of its box, left or centred, clipped by it.
        const int x = e.alignment == Alignment::Centre ? qRound((box.width() - text.advance) / 2) : 0;
        p.text = text.image;
        p.textAt = box.topLeft() + QPoint(x, 0) + text.offset;
    }
    // A transparent cell covers only its ink; panels and labels are opaque.
    p.rect = cell ? (p.text.isNull() ? QRect() : QRect(p.textAt, p.text.size()) & clip) : box;
    return p;
}

BoardPainter::Paintings BoardPainter::paintings(const Canvas &canvas) const
{
    Paintings all;
    for (int s = 0; s < Board::ElementCount; ++s)
        all[size_t(s)] = painting(Board::idAt(s), canvas);
    return all;
}

void BoardPainter::paint(QPainter &painter, const QRegion &region, const Paintings &all,
                         const Canvas &canvas) const
{
    PainterTarget target(painter);
    paint(target, region, all, canvas);
}

void BoardPainter::paint(PaintTarget &target, const QRegion &region, const Paintings &all,
                         const Canvas &canvas) const
{
    // The screen colour only where no panel or opaque label lies over it.
    QRegion background = region;
    for (int s = 1; s < Board::ElementCount; ++s) {
        const ElementKind kind = Board::idAt(s).kind;
        if (kind == ElementKind::Panel || kind == ElementKind::Caption || kind == ElementKind::Footer)
            background -= all[size_t(s)].rect;
    }
    const QColor screen = toQColor(m_board[windowId()].backColor);
    for (const QRect &r : background)
        target.fill(r, screen);

    for (const QRect &area : region)
        paintArea(target, area, all, canvas);
}

void BoardPainter::paintArea(PaintTarget &target, const QRect &area, const Paintings &all,
                             const Canvas &canvas) const
{
    auto at = [&](ElementId id) -> const Painting & { return all[size_t(Board::slot(id))]; };
    auto blendText = [&](const Painting &p, const QRect &clip) {
        const QRect part = QRect(p.textAt, p.text.size()) & clip;
        if (!p.text.isNull() && !part.isEmpty())
            target.blend(part, p.text, p.textAt);
    };
    // A text with nothing else under it but `back`, copied ready-laid over
    // that colour instead of blended: the same pixels for less work, and the
    // colour goes only where the copy does not land, so each pixel is
    // written once.
    auto laidText = [&](ElementId id, const Painting &p, const QRect &clip, Rgb back) {
        const QRect part = p.text.isNull() ? QRect() : QRect(p.textAt, p.text.size()) & clip;
        for (const QRect &r : QRegion(clip) - part)
            target.fill(r, toQColor(back));
        if (part.isEmpty())
            return;
        const Element &e = m_board[id];
        const QImage opaque =
            m_texts.opaqueText(e.caption, e.fontSize * canvas.scale, e.foreColor, back, *canvas.device).image;
        target.copy(part, opaque, p.textAt);
    };

    // Caption labels and the footer: opaque labels on the window.
    auto drawLabel = [&](ElementId id) {
        const Painting &p = at(id);
        const QRect box = p.rect & area;
        if (!box.isEmpty())
            laidText(id, p, box, m_board[id].backColor);
    };

    // A panel and its transparent cells, which it clips; characters and
    // separators in the look's order.
    const bool charactersFirst = stackingLevel(ElementKind::Cell) < stackingLevel(ElementKind::Separator);
    auto drawPanel = [&](int k) {
        const QRect panel = at(panelId(k)).rect & area;
        if (panel.isEmpty())
            return;
        const Rgb back = m_board[panelId(k)].backColor;
        std::array<ElementId, 2 * Board::CellsPerLine> cells;
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            const int i = k * Board::CellsPerLine + j;
            cells[size_t(j)] = charactersFirst ? cellId(i) : separatorId(i);
            cells[size_t(Board::CellsPerLine + j)] = charactersFirst ? separatorId(i) : cellId(i);
        }
        // A text whose image shares no pixel with another one is copied
        // ready-laid over the panel's colour; where texts overlap they are
        // blended over the panel's colour in the cells' order.
        std::array<bool, 2 * Board::CellsPerLine> alone{};
        QRegion bare(panel);
        for (size_t c = 0; c < cells.size(); ++c) {
            const QRect &r = at(cells[c]).rect;
            if (r.isEmpty() || !r.intersects(panel))
                continue;
            alone[c] = std::none_of(cells.begin(), cells.end(), [&](ElementId other) {
                return !(other == cells[c]) && at(other).rect.intersects(r);
            });
            if (alone[c])
                bare -= r & panel;
        }
        for (const QRect &r : bare)
            target.fill(r, toQColor(back));
        for (size_t c = 0; c < cells.size(); ++c) {
            const Painting &p = at(cells[c]);
            const QRect clip = p.rect & panel;
            if (clip.isEmpty())
                continue;
            if (alone[c]) {
                // Its rectangle is its ink: the copy covers all of it.
                laidText(cells[c], p, clip, back);
                continue;
            }
            blendText(p, clip);
        }
    };

    // Bottom up, as the look stacks the kinds; cells come with their panel.
    for (const ElementKind kind : DisplayStacking) {
        switch (kind) {
        case ElementKind::Caption:
            for (int k = 0; k < Board::Captions; ++k)
                drawLabel(captionId(k));
            break;
        case ElementKind::Footer: drawLabel(footerId()); break;
        case ElementKind::Panel:
            for (int k = 0; k < Board::Lines; ++k)
                drawPanel(k);
            break;
        case ElementKind::Window:
        case ElementKind::Cell:
        case ElementKind::Separator: break;
        }
    }
}

} // namespace oxel
