#include "platform/gui/displayfont.h"

#include "platform/seams/displaytypeface.h"

#include <QStringList>

namespace oxel {

static_assert(DisplayFontWeight == QFont::Bold, "the typeface's weight is on Qt's scale");

QFont displayFont(double points)
{
    QStringList families;
    for (const char *family : DisplayFontFamilies)
        families.append(QString::fromLatin1(family));
    QFont font;
    font.setFamilies(families);
    // Where none of the families is installed: the system's sans-serif, as
    // a browser's generic family.
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(DisplayFontWeight));
    font.setPointSizeF(points > 0 ? points : 1.0);
    // Metrics must not depend on hinting differences between measuring and
    // painting.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace oxel
