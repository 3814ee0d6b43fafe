#pragma once

// Which screen the display goes to. The operator's choice is kept by the
// screen's name and geometry, so the same projector is found again at the
// next start and when its cable comes back; while it is missing, and as
// long as nothing was chosen, the display goes to the primary screen.

#include "platform/seams/screeninfo.h"

#include <QList>
#include <QRect>
#include <QString>

namespace oxel {

class KeyValueStore;

class ScreenChoice
{
public:
    static const QString Section;

    // The index in `screens` where the display goes: the chosen screen by
    // name and geometry, else the one of that name, else the one at that
    // geometry, else the primary screen (the first one when none says it is
    // primary). -1 for an empty list.
    int pick(const QList<ScreenInfo> &screens) const;

    void choose(const ScreenInfo &screen);
    bool hasChoice() const { return !m_name.isEmpty() || m_geometry.isValid(); }
    const QString &name() const { return m_name; }
    const QRect &geometry() const { return m_geometry; }

    // Section "Screen", keys "Name" and "Geometry"; an empty name and
    // geometry stand for the factory choice.
    void restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

    // "x,y,width,height"; an invalid rectangle for anything else.
    static QString formatGeometry(const QRect &geometry);
    static QRect parseGeometry(const QString &text);

    // The menu entry of a screen: name, resolution, position, and whether it
    // is the primary one.
    static QString entryText(const ScreenInfo &screen);

private:
    QString m_name;
    QRect m_geometry;
};

} // namespace oxel
