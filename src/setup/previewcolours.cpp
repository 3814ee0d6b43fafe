#include "setup/previewcolours.h"

#include <QtGlobal>

namespace oxel {

PreviewColours::PreviewColours()
{
    for (PreviewElement &e : m_elements)
        e = PreviewElement{InitialForeColor, InitialBackColor};
}

void PreviewColours::setFore(int slot, Rgb colour)
{
    Q_ASSERT(slot >= 0 && slot < ElementCount);
    PreviewElement &e = m_elements[size_t(slot)];
    if (e.foreColor == colour)
        return;
    e.foreColor = colour;
    markChanged(slot);
}

void PreviewColours::setBack(int slot, Rgb colour)
{
    Q_ASSERT(slot >= 0 && slot < ElementCount);
    PreviewElement &e = m_elements[size_t(slot)];
    if (e.backColor == colour)
        return;
    e.backColor = colour;
    markChanged(slot);
}

void PreviewColours::markChanged(int slot)
{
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
