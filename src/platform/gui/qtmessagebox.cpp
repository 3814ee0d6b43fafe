/*
 * Puts a text before the operator in a modal box and returns once it is closed, or passes it to
 * the sink, if one is set, without waiting.
 */
#include "platform/gui/qtmessagebox.h"

#include "platform/seams/logging.h"

#include <QMessageBox>

namespace oxel {

QtMessageBox::QtMessageBox(QWidget *parent)
    : m_parent(parent)
{
}

void QtMessageBox::showMessage(const QString &text, Icon icon)
{
    const QMessageBox::Icon shown = icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon;
    if (m_sink) {
        m_sink(text);
        return;
    }
    qCDebug(lcSetup).noquote() << "message box:" << text;
    QMessageBox box(shown, QString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace oxel
