#include "platform/gui/qtfilechooser.h"

#include <QFileDialog>

namespace oxel {

QtFileChooser::QtFileChooser(QWidget *parent)
    : m_parent(parent)
{
}

std::optional<QString> QtFileChooser::chooseFile(const Request &request)
{
    QFileDialog dialog(m_parent, request.title, request.startFolder);
    const bool save = request.form == Form::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.existingOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setDefaultSuffix(QString());

    // Qt takes the patterns from the parentheses of the filter text; add them
    // only when the description does not already show them.
    QString filter = request.filterDescription;
    if (!filter.contains(QLatin1Char('(') + request.filterPattern + QLatin1Char(')')))
        filter += QLatin1String(" (") + request.filterPattern + QLatin1Char(')');
    dialog.setNameFilter(filter);

    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.constFirst().isEmpty())
        return std::nullopt;
    return files.constFirst();
}

} // namespace oxel
