#pragma once

// A modal message box with an OK button alone, as a seam so tests can answer it.

#include <QString>

namespace oxel {

class MessageBox
{
public:
    enum class Icon { None, Warning };

    virtual ~MessageBox() = default;

    // Shows the text and returns once the operator has closed the box. The
    // box carries the application's default title.
    virtual void showMessage(const QString &text, Icon icon = Icon::None) = 0;
};

} // namespace oxel
