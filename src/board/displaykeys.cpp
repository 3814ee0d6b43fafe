#include "board/displaykeys.h"

namespace oxel {

bool hidesDisplay(int key, Qt::KeyboardModifiers modifiers, QStringView text)
{
    // Shift only chooses the character ("Q" is not "q"); Alt or a logo key
    // makes the press a shortcut.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool escape = text == u"\x1b";
    // With Ctrl only code 27 typed by another key counts: Ctrl+[ is Esc,
    // Ctrl+Esc is not.
    if (modifiers & Qt::ControlModifier)
        return escape && key != Qt::Key_Escape;
    return escape || key == Qt::Key_Escape || text == u"q" || text == u"c";
}

} // namespace oxel
