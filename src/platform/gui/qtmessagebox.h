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

    // While nobody attends (an unattended start), a message is logged and
    // shown in a box that waits for nobody and closes itself.
    void setUnattended(bool unattended) { m_unattended = unattended; }
    static constexpr int UnattendedSeconds = 60;

private:
    QWidget *m_parent = nullptr;
    bool m_unattended = false;
};

} // namespace oxel
