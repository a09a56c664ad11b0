// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/CommonDialog.h"

#include <QString>

enum TFileDialogOption : quint8 {
    fdoPickFolders,
    fdoForceFileSystem,
    fdoPathMustExist,
    fdoFileMustExist,
    fdoDefaultNoMiniMode
};
using TFileDialogOptions = quint8; // bit 1 << TFileDialogOption for each option present
constexpr TFileDialogOptions OptionBit(TFileDialogOption Option) {
    return TFileDialogOptions(1u << Option);
}

// Lets the user choose a file or, with fdoPickFolders, a folder, starting in DefaultFolder.
// Only local files are ever offered and the dialog always opens in full, so fdoForceFileSystem
// and fdoDefaultNoMiniMode need nothing.
class TFileOpenDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TFileOpenDialog(TComponent* AOwner);

    QString DefaultFolder;
    QString FileName;
    QString Title;
    TFileDialogOptions Options = 0;

    // Runs the dialog modally; true, with FileName the chosen item, when the user confirmed.
    bool Execute();

private:
    bool ShowQtDialog();
};
