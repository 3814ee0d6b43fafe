#include "platform/gui/qtfilechooser.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace oxel {

namespace {

// Qt's own dialog writes dates and sizes in the system's locale, "21 Dec"
// under a C locale, while every other text of the program is German.
class GermanDatesAndSizes final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The columns of QFileSystemModel: name, size, type, date modified.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale german(QLocale::German, QLocale::Germany);
        if (index.column() == 3)
            return german.toString(files->lastModified(source), QLocale::ShortFormat);
        return files->isDir(source) ? QVariant(QString())
                                    : QVariant(german.formattedDataSize(files->size(source)));
    }
};

} // namespace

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
    // Only Qt's own dialog takes it; a desktop's dialog speaks its language.
    dialog.setProxyModel(new GermanDatesAndSizes(&dialog));
    // Its detail view cuts German sizes and types ("319...tes") at the
    // widths it gives them: they take what their texts need, the names
    // the rest.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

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
