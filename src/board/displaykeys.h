#pragma once

// Which key presses hide the display window: the characters q, c and Esc
// (code 27), each only when typed without Alt, Ctrl or a logo key; Ctrl+[,
// which types code 27, counts as Esc.

#include <QStringView>
#include <Qt>

namespace oxel {

// `key` is the key's code, `text` the character it typed (may be empty).
bool hidesDisplay(int key, Qt::KeyboardModifiers modifiers, QStringView text);

} // namespace oxel
