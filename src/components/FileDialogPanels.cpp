/*
 * Turns a panel request into a modal QFileDialog and its answer into an optional path. Both
 * methods set up the dialog, run it, and return the first selected path, or nothing when the user
 * cancels or the selection is empty. runSave lets a missing suffix be filled in, while runOpen
 * picks either an existing file or a folder. The file filters of both come from nameFilters.
 */
#include "components/FileDialogPanels.h"

#include <QApplication>
#include <QFileDialog>

namespace vl {

namespace {

QString typeName(FileType t) {
    switch (t) {
    case FileType::csv: return QStringLiteral("CSV files");
    case FileType::pdf: return QStringLiteral("PDF documents");
    case FileType::plainText: return QStringLiteral("text files");
    case FileType::backup: return QStringLiteral("Velmora Inventory Manager backups");
    }
    return {};
}

} // namespace

QStringList FileDialogPanels::nameFilters(const QList<FileType>& types) {
    QStringList names, patterns;
    for (FileType t : types) {
        names << typeName(t);
        patterns << FilePanels::patterns(t);
    }
    QString label = names.join(QStringLiteral(" or "));
    // An empty list has no first letter to raise; plain text and CSV give "Text files or CSV
    // files".
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    return {QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')))};
}

std::optional<QString> FileDialogPanels::runSave(const SavePanelRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setObjectName(QStringLiteral("savePanel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // ReadOnly takes away creating folders in the dialog, along with renaming and deleting.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(request.types));
    // The first type offered supplies the suffix: mid(2) drops two characters, so a pattern *.csv
    // becomes csv. QFileDialog adds it to a name typed without one.
    if (!request.types.isEmpty()) dialog.setDefaultSuffix(FilePanels::patterns(request.types.front()).front().mid(2));
    // Never the folder the program was started from: the request says where (see FilePanels).
    if (!request.directory.isEmpty()) dialog.setDirectory(request.directory);
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

std::optional<QString> FileDialogPanels::runOpen(const OpenPanelRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setObjectName(QStringLiteral("openPanel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A folder choice leaves the requested types unused, and canCreateFolders counts only in this
    // branch.
    if (request.chooseFolders) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(nameFilters(request.types));
    }
    if (!request.directory.isEmpty()) dialog.setDirectory(request.directory);
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front();
}

} // namespace vl
