#include "setup/portlist.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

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

namespace oxel {

void PortList::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);

    const QRect field = rect();
    painter.fillRect(field, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(field.adjusted(0, 0, -1, -1));

    // The arrow in the style's place for it, on the same flat field.
    QStyleOption arrow =
        option; // NOLINT(cppcoreguidelines-slicing): the arrow is drawn from the base option alone
    arrow.rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Text));
    arrow.palette.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);

    option.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Text));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        focus.backgroundColor = palette().color(QPalette::Base);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace oxel
