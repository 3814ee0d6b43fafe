#include "setup/portlist.h"

namespace oxel {

PortList::PortList(ToolTipSource toolTips, QWidget *parent)
    : QComboBox(parent)
    , m_toolTips(std::move(toolTips))
{
    setEditable(false);
}

void PortList::showPopup()
{
    // Afresh each time: an adapter may have been plugged in since.
    const QStringList tips = m_toolTips();
    for (int i = 0; i < count(); ++i)
        setItemData(i, i < tips.size() ? tips[i] : QString(), Qt::ToolTipRole);
    QComboBox::showPopup();
}

} // namespace oxel
