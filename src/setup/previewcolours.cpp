/*
 * Keeps the colours of all preview elements in one flat array and notes which slots have changed
 * since the last takeChanges().
 */
#include "setup/previewcolours.h"

#include "platform/seams/expect.h"

namespace oxel {

// Writes the elements directly, so the initial colours do not count as changes.
PreviewColours::PreviewColours()
{
    for (PreviewElement &e : m_elements)
        e = PreviewElement{InitialForeColor, InitialBackColor};
}

const PreviewElement &PreviewColours::element(int slot) const
{
    // Static because a reference to it is returned.
    static const PreviewElement none{InitialForeColor, InitialBackColor};
    if (!OXEL_EXPECT(inRange(slot, ElementCount)))
        return none;
    return m_elements[size_t(slot)];
}

void PreviewColours::setFore(int slot, Rgb colour)
{
    if (!OXEL_EXPECT(inRange(slot, ElementCount)))
        return;
    PreviewElement &e = m_elements[size_t(slot)];
    if (e.foreColor == colour)
        return;
    e.foreColor = colour;
    markChanged(slot);
}

void PreviewColours::setBack(int slot, Rgb colour)
{
    if (!OXEL_EXPECT(inRange(slot, ElementCount)))
        return;
    PreviewElement &e = m_elements[size_t(slot)];
    if (e.backColor == colour)
        return;
    e.backColor = colour;
    markChanged(slot);
}

void PreviewColours::markChanged(int slot)
{
    // Read before the bit is set: just the change that finds the set empty calls the listener.
    // Until takeChanges() empties it, further changes merely add bits.
    const bool first = m_changed.none();
    m_changed.set(size_t(slot));
    if (first && m_listener)
        m_listener();
}

PreviewColours::ChangeSet PreviewColours::takeChanges()
{
    const ChangeSet changes = m_changed;
    m_changed.reset();
    return changes;
}

} // namespace oxel
