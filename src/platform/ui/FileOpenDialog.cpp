// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FileOpenDialog.h"

#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QFileDialog>

// Execute passes ShowQtDialog to RunModalDialog as the step that shows the dialog, and
// ShowQtDialog builds a new QFileDialog from the public fields each time. FileName goes in as the
// preselected file and comes out as the choice; it is written only after the user confirms, so
// cancelling keeps the old value.
TFileOpenDialog::TFileOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

bool TFileOpenDialog::Execute() {
    return RunModalDialog(this, [this] { return ShowQtDialog(); });
}

bool TFileOpenDialog::ShowQtDialog() {
    QFileDialog dialog(QApplication::activeWindow(), Title, DefaultFolder);
    if (Options & OptionBit(fdoPickFolders)) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        // Either option alone is enough to demand an existing file; with neither, the user may
        // type a name that is not on disk yet.
        dialog.setFileMode(Options & (OptionBit(fdoFileMustExist) | OptionBit(fdoPathMustExist))
                               ? QFileDialog::ExistingFile
                               : QFileDialog::AnyFile);
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
