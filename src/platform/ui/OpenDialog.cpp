// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/OpenDialog.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/FileFilter.h"

#include <QApplication>
#include <QFileDialog>

// Runs one Qt file dialog for both opening and saving, as FForSaving decides. Execute passes
// ShowQtDialog as a callback to RunModalDialog; the callback copies the public fields into a fresh
// QFileDialog, so they must be set before Execute. FileName is both input and output: it
// preselects a file and is overwritten only on confirmation.
TOpenDialog::TOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner, false) {}

TOpenDialog::TOpenDialog(TComponent* AOwner, bool ForSaving)
    : TCommonDialog(AOwner), FForSaving(ForSaving) {}

bool TOpenDialog::Execute() {
    return RunModalDialog(this, [this] { return ShowQtDialog(); });
}

// Qt's dialogs are always resizable and never offer read-only opening, so ofEnableSizing and
// ofHideReadOnly need nothing here.
bool TOpenDialog::ShowQtDialog() {
    QFileDialog dialog(QApplication::activeWindow(), Title, InitialDir);
    dialog.setAcceptMode(FForSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!FForSaving && (Options & OptionBit(ofFileMustExist))
                           ? QFileDialog::ExistingFile
                           : QFileDialog::AnyFile);
    // The option is negative in Qt, hence the inversion. The default Options lack
    // ofOverwritePrompt, so a save asks nothing unless the caller adds it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & OptionBit(ofOverwritePrompt)));
    if (Options & OptionBit(ofForceShowHidden))
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    QStringList nameFilters;
    // Qt reads the patterns from the last parentheses, separated by spaces, as in "Desc2 (*.a
    // *.b)".
    for (const TFilterEntry& entry : ParseFilter(Filter))
        nameFilters << entry.Description + " (" + MaskPatterns(entry.Mask).join(' ') + ")";
    if (!nameFilters.isEmpty()) {
        // The descriptions already show their patterns, as in "Text (*.txt)".
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(nameFilters);
    }
    dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}
