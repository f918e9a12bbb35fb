// SPDX-License-Identifier: MIT
#include "settings/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

// The dialog deletes itself on close. Its finished handler captures the shared last-folder string
// rather than the picker, so it remembers the choice even when the picker no longer exists.
void FileDialogFolderPicker::pickFolder(QWidget* parent, Done done)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("folderPickerDialog"));
    dialog->setWindowTitle(QStringLiteral("Choose Project Folder"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Never the program's working folder, which means nothing to the user.
    dialog->setDirectory(m_lastFolder->isEmpty() ? QDir::homePath() : *m_lastFolder);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, last = m_lastFolder, done = std::move(done)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         // A rejected dialog, or an accepted one with no or an empty selection,
                         // counts as a cancel: done gets nothing and the remembered folder stays
                         // as it was.
                         if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) {
                             *last = chosen.first();
                             done(chosen.first());
                         } else {
                             done(std::nullopt);
                         }
                     });
    dialog->open();
}
