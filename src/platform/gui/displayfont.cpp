#include "platform/gui/displayfont.h"

namespace oxel {

QFont displayFont(double points)
{
    QFont font(QString::fromLatin1(DisplayFontFamily));
    font.setBold(true);
    font.setPointSizeF(points > 0 ? points : 1.0);
    // Metrics must not depend on hinting differences between measuring and
    // painting.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace oxel
