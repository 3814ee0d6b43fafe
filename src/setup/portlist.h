#pragma once

// The port list: a drop-down list whose entries carry, as tool
// tips, the device each port number stands for. Looking devices up takes a
// scan of the system, so it is done when the list opens, not at start.

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace oxel {

class PortList : public QComboBox
{
    Q_OBJECT

public:
    // The tool tips of all entries, in list order, from one look at the system.
    using ToolTipSource = std::function<QStringList()>;

    explicit PortList(ToolTipSource toolTips, QWidget *parent = nullptr);

    void showPopup() override;

protected:
    // The field is one flat colour, the palette's base (light yellow in the
    // setup window), whatever gradient the widget style would draw.
    void paintEvent(QPaintEvent *event) override;

private:
    ToolTipSource m_toolTips;
};

} // namespace oxel
