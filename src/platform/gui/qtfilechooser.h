#pragma once

// The file chooser on QFileDialog.

#include "platform/seams/filechooser.h"

class QWidget;

namespace oxel {

class QtFileChooser final : public FileChooser
{
public:
    explicit QtFileChooser(QWidget *parent = nullptr);

    std::optional<QString> chooseFile(const Request &request) override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace oxel
