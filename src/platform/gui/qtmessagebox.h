#pragma once

// The message box on QMessageBox: OK alone, and no title of its own, so the
// window system shows the application's name.

#include "platform/seams/messagebox.h"

#include <functional>

class QWidget;

namespace oxel {

class QtMessageBox final : public MessageBox
{
public:
    explicit QtMessageBox(QWidget *parent = nullptr);

    void showMessage(const QString &text, Icon icon = Icon::None) override;

    // While nobody attends (an unattended start, options handed over by a
    // later start), messages go to `sink` instead of a box that waits for a
    // click: a box would sit over the audience's board or hold the start.
    // An empty sink brings the boxes back.
    void setSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

private:
    QWidget *m_parent = nullptr;
    std::function<void(const QString &)> m_sink;
};

} // namespace oxel
