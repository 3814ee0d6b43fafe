/*
 * Keeps the board's elements in one flat array and records, for each viewer, which of them
 * changed. An element's slot is both its array index and its bit in a viewer's change set. Setters
 * go through write(), which stores a differing value and then has markChanged() set the bit and
 * run the callback of a viewer not yet notified. takeChanges() hands the bits over and arms that
 * callback again.
 */
#include "board/board.h"

#include "platform/seams/expect.h"

#include <QDateTime>
#include <QStringLiteral>

namespace oxel {

const QString Board::FooterText = QStringLiteral("Live-Zeitmessung");

namespace {

// Slots by kind: window 0, panels 1 to 4, characters 5 to 28, separators 29 to 52, captions 53 to
// 56, footer 57. slot() and idAt() both rely on this order.
constexpr int WindowSlot = 0;
constexpr int PanelBase = 1;
constexpr int CharBase = PanelBase + Board::Lines;
constexpr int SepBase = CharBase + Board::Cells;
constexpr int CaptionBase = SepBase + Board::Cells;
constexpr int FooterSlot = CaptionBase + Board::Captions;
static_assert(FooterSlot + 1 == Board::ElementCount);

} // namespace

int Board::slot(ElementId id)
{
    switch (id.kind) {
    case ElementKind::Window: return WindowSlot;
    case ElementKind::Panel:
        return OXEL_EXPECT(id.index >= 0 && id.index < Lines) ? PanelBase + id.index : -1;
    case ElementKind::Cell: return OXEL_EXPECT(id.index >= 0 && id.index < Cells) ? CharBase + id.index : -1;
    case ElementKind::Separator:
        return OXEL_EXPECT(id.index >= 0 && id.index < Cells) ? SepBase + id.index : -1;
    case ElementKind::Caption:
        return OXEL_EXPECT(id.index >= 0 && id.index < Captions) ? CaptionBase + id.index : -1;
    case ElementKind::Footer: return FooterSlot;
    }
    // Reached only by a kind outside the enumerators.
    return WindowSlot;
}

ElementId Board::idAt(int s)
{
    // Tested from the highest base down, so the first match is the right range: 30 is below 53 but
    // not below 29, giving separatorId(1). Numbers past the end give the footer, negative ones the
    // window.
    if (s >= FooterSlot)
        return footerId();
    if (s >= CaptionBase)
        return captionId(s - CaptionBase);
    if (s >= SepBase)
        return separatorId(s - SepBase);
    if (s >= CharBase)
        return cellId(s - CharBase);
    if (s >= PanelBase)
        return panelId(s - PanelBase);
    return windowId();
}

Board::Board()
{
    const Rgb yellow = rgbFromBgr(0x0000FFFF);
    const Rgb orange = rgbFromBgr(0x000080FF);

    // mut() bypasses write() and marks nothing, which is fine here as no viewer can exist yet. It
    // doesn't check the slot, so ids must be in range.
    Element &window = mut(windowId());
    window.backColor = rgbFromBgr(0x00000080);
    window.visible = false;

    for (int k = 0; k < Lines; ++k)
        mut(panelId(k)).backColor = orange;

    for (int i = 0; i < Cells; ++i) {
        Element &cell = mut(cellId(i));
        cell.alignment = Alignment::Centre;
        cell.fontSize = 42.75;
        cell.top = CellTop;
        cell.width = 555;
        cell.height = 975;
        cell.foreColor = yellow;

        Element &sep = mut(separatorId(i));
        sep.alignment = Alignment::Centre;
        sep.fontSize = 41.25;
        sep.top = CellTop;
        sep.width = 135;
        sep.height = 855;
        sep.foreColor = yellow;
        // Hides separators 5, 11, 17 and 23 directly, because setVisible() ignores them.
        sep.visible = !isHiddenForGood(separatorId(i));
    }

    for (int k = 0; k < Captions; ++k) {
        Element &caption = mut(captionId(k));
        caption.fontSize = 18;
        caption.alignment = Alignment::Left;
        caption.foreColor = yellow;
        caption.backColor = orange;
    }

    Element &footer = mut(footerId());
    footer.caption = FooterText;
    footer.alignment = Alignment::Centre;
    footer.fontSize = 27.75;
    footer.foreColor = yellow;
    footer.backColor = orange;
}

void Board::markChanged(ElementId id)
{
    // The id must exist: write() has already turned away slot -1, and copyElements() passes ids
    // from idAt().
    const size_t bit = size_t(slot(id));
    for (Viewer &v : m_viewers) {
        v.changed.set(bit);
        if (!v.notified) {
            // Set before the call, so a callback that writes to the board without taking its
            // changes is not entered again.
            v.notified = true;
            if (v.onChange)
                v.onChange();
        }
    }
}

Board::ViewerId Board::addViewer(std::function<void()> onChange, bool everyFrame)
{
    // Ids are not reused, so a stale one finds no viewer. The new viewer starts with no changes
    // marked and must read the board's present state itself.
    const ViewerId id = m_nextViewer++;
    m_viewers.push_back(Viewer{id, std::move(onChange), {}, false, everyFrame});
    return id;
}

void Board::removeViewer(ViewerId id)
{
    std::erase_if(m_viewers, [id](const Viewer &v) { return v.id == id; });
}

Board::Viewer *Board::viewer(ViewerId id)
{
    for (Viewer &v : m_viewers)
        if (v.id == id)
            return &v;
    return nullptr;
}

const Board::Viewer *Board::viewer(ViewerId id) const
{
    for (const Viewer &v : m_viewers)
        if (v.id == id)
            return &v;
    return nullptr;
}

Board::ChangeSet Board::takeChanges(ViewerId id)
{
    Viewer *v = viewer(id);
    Q_ASSERT(v);
    if (!v)
        return {};
    const ChangeSet changes = v->changed;
    v->changed.reset();
    // Without this the viewer would get no further callback for writes.
    v->notified = false;
    return changes;
}

bool Board::hasChanges(ViewerId id) const
{
    const Viewer *v = viewer(id);
    Q_ASSERT(v);
    return v && v->changed.any();
}

void Board::frameCompleted()
{
    // Count and times are updated first, so callbacks see the finished frame.
    ++m_frames;
    m_lastFrameWallMs = QDateTime::currentMSecsSinceEpoch();
    m_lastFrameSteady = std::chrono::steady_clock::now();
    for (Viewer &v : m_viewers) {
        if (!v.notified || v.everyFrame) {
            // Set even if no element changed: the viewer must call takeChanges() after an empty
            // frame too, or later writes won't notify it.
            v.notified = true;
            if (v.onChange)
                v.onChange();
        }
    }
}

// Writes and marks only when the value really changes, so repeated writes
// of the same value (a colour walk passing over an element, a frame
// repeating its digits) cost no repaint.
template <typename T> void Board::write(ElementId id, T Element::*member, const T &value)
{
    const int s = slot(id);
    if (s < 0)
        return;
    T &field = m_elements[size_t(s)].*member;
    if (field == value)
        return;
    // Stored before marking, since a callback may read the board at once.
    field = value;
    markChanged(id);
}

void Board::setCaption(ElementId id, const QString &caption)
{
    write(id, &Element::caption, caption);
}
void Board::setWidth(ElementId id, int width)
{
    write(id, &Element::width, width);
}
void Board::setHeight(ElementId id, int height)
{
    write(id, &Element::height, height);
}
void Board::setFontSize(ElementId id, double points)
{
    write(id, &Element::fontSize, points);
}
void Board::setForeColor(ElementId id, Rgb colour)
{
    write(id, &Element::foreColor, colour);
}
void Board::setBackColor(ElementId id, Rgb colour)
{
    write(id, &Element::backColor, colour);
}
void Board::setAlignment(ElementId id, Alignment alignment)
{
    write(id, &Element::alignment, alignment);
}

// The hidden separators keep their place and stay hidden.
void Board::setLeft(ElementId id, int left)
{
    if (!isHiddenForGood(id))
        write(id, &Element::left, left);
}

void Board::setTop(ElementId id, int top)
{
    if (!isHiddenForGood(id))
        write(id, &Element::top, top);
}

void Board::setVisible(ElementId id, bool visible)
{
    if (!isHiddenForGood(id))
        write(id, &Element::visible, visible);
}

void Board::copyElements(const Board &other, const ChangeSet &which)
{
    for (int s = 0; s < ElementCount; ++s) {
        if (!which.test(size_t(s)) || m_elements[size_t(s)] == other.m_elements[size_t(s)])
            continue;
        // Copies the whole element past the setters, hidden separators included; these stay
        // hidden, as every board is built with them so.
        m_elements[size_t(s)] = other.m_elements[size_t(s)];
        markChanged(idAt(s));
    }
}

void Board::clearTexts()
{
    // One loop serves all three kinds, as there are fewer captions than cells. Texts already empty
    // mark nothing.
    for (int i = 0; i < Cells; ++i) {
        setCaption(cellId(i), QString());
        setCaption(separatorId(i), QString());
        if (i < Captions)
            setCaption(captionId(i), QString());
    }
}

} // namespace oxel
