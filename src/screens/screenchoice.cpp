/*
 * Finds the operator's chosen screen again in a changing list of screens. choose() or restore()
 * sets the name and geometry, pick() compares them with the list from the strictest match to the
 * loosest, and store() writes them as text that restore() reads back. pick() leaves the choice
 * untouched when it falls back, so the chosen screen is taken again once it returns.
 */
#include "screens/screenchoice.h"

#include "platform/seams/keyvaluestore.h"

#include <QRegularExpression>

namespace oxel {

const QString ScreenChoice::Section = QStringLiteral("Screen");

namespace {

const QString NameKey = QStringLiteral("Name");
const QString GeometryKey = QStringLiteral("Geometry");

} // namespace

int ScreenChoice::pick(const QList<ScreenInfo> &screens) const
{
    if (screens.isEmpty())
        return -1;
    // Gives the lowest index that matches, or -1; among equal screens the first in the list wins.
    auto find = [&](auto matches) -> int {
        for (int i = 0; i < screens.size(); ++i)
            if (matches(screens[i]))
                return i;
        return -1;
    };
    if (hasChoice()) {
        const bool named = !m_name.isEmpty();
        const bool placed = m_geometry.isValid();
        // Name and geometry together tell two projectors of the same name apart.
        int found = find([&](const ScreenInfo &s) {
            return named && placed && s.name == m_name && s.geometry == m_geometry;
        });
        // The name goes before the position: a projector moved from 1920,0 to 0,0 is still found,
        // even if another screen now stands at 1920,0.
        if (found < 0)
            found = find([&](const ScreenInfo &s) { return named && s.name == m_name; });
        // The same projector on another connector stands where it stood.
        if (found < 0)
            found = find([&](const ScreenInfo &s) { return placed && s.geometry == m_geometry; });
        if (found >= 0)
            return found;
    }
    const int primary = find([](const ScreenInfo &s) { return s.primary; });
    // Index 0 exists here, because an empty list has already returned.
    return primary >= 0 ? primary : 0;
}

void ScreenChoice::choose(const ScreenInfo &screen)
{
    m_name = screen.name;
    m_geometry = screen.geometry;
}

// Missing or unreadable values leave an empty name and an invalid rectangle, so hasChoice() is
// false and pick() goes to the primary screen.
void ScreenChoice::restore(const KeyValueStore &store)
{
    m_name = store.read(Section, NameKey, QString()).trimmed();
    m_geometry = parseGeometry(store.read(Section, GeometryKey, QString()));
}

void ScreenChoice::store(KeyValueStore &store) const
{
    store.write(Section, NameKey, m_name);
    // An invalid rectangle is written as an empty text, which parseGeometry() turns back into an
    // invalid one.
    store.write(Section, GeometryKey, m_geometry.isValid() ? formatGeometry(m_geometry) : QString());
}

// A screen left of the primary one has a negative x, as in "-1920,0,1920,1080".
QString ScreenChoice::formatGeometry(const QRect &geometry)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height());
}

QRect ScreenChoice::parseGeometry(const QString &text)
{
    // A hand-edited value may carry blanks around the commas.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(-?\\d{1,6})\\s*,\\s*(-?\\d{1,6})\\s*,\\s*(\\d{1,6})\\s*,\\s*(\\d{1,6})\\s*$"));
    // Six digits at most keep toInt() from overflowing; a minus sign is accepted only for x and y.
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return QRect();
    const QRect geometry(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         m.captured(4).toInt());
    // "0,0,0,1080" fits the pattern but has no width, so it counts as no geometry.
    return geometry.isValid() ? geometry : QRect();
}

// A primary screen without a name reads "Bildschirm: 1920 × 1080 bei 0, 0 (Hauptbildschirm)".
QString ScreenChoice::entryText(const ScreenInfo &screen)
{
    QString text = QStringLiteral("%1: %2 × %3 bei %4, %5")
                       .arg(screen.name.isEmpty() ? QStringLiteral("Bildschirm") : screen.name)
                       .arg(screen.geometry.width())
                       .arg(screen.geometry.height())
                       .arg(screen.geometry.x())
                       .arg(screen.geometry.y());
    if (screen.primary)
        text += QStringLiteral(" (Hauptbildschirm)");
    return text;
}

} // namespace oxel
