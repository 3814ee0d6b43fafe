#pragma once

// The message box on QMessageBox: OK alone, and no title of its own, so the
// window system shows the application's name.

#include "platform/seams/messagebox.h"

class QWidget;

namespace oxel {

class QtMessageBox final : public MessageBox
{
public:
    explicit QtMessageBox(QWidget *parent = nullptr);

    void showMessage(const QString &text, Icon icon = Icon::None) override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace oxel
