/*
 * Shows a text in an OK-only box in one of two ways: attended, it blocks in a nested event loop
 * until the operator closes the box; unattended, it returns at once and leaves behind a box that
 * owns itself.
 */
#include "platform/gui/qtmessagebox.h"

#include "platform/seams/logging.h"

#include <QMessageBox>
#include <QTimer>

namespace oxel {

QtMessageBox::QtMessageBox(QWidget *parent)
    : m_parent(parent)
{
}

void QtMessageBox::showMessage(const QString &text, Icon icon)
{
    const QMessageBox::Icon shown = icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon;
    if (m_unattended) {
        qCWarning(lcStart).noquote() << "unattended start, shown without waiting:" << text;
        auto *box = new QMessageBox(shown, QString(), text, QMessageBox::Ok, m_parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        // The box is the timer's context object, so when it is closed and deleted earlier the
        // pending call is dropped with it.
        QTimer::singleShot(UnattendedSeconds * 1000, box, &QWidget::close);
        box->show();
        return;
    }
    qCDebug(lcSetup).noquote() << "message box:" << text;
    QMessageBox box(shown, QString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

} // namespace oxel
