// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/CommonDialog.h"

#include <QString>

enum TOpenOption : quint8 {
    ofOverwritePrompt,
    ofHideReadOnly,
    ofFileMustExist,
    ofEnableSizing,
    ofForceShowHidden
};
using TOpenOptions = quint8; // bit 1 << TOpenOption for each option present
constexpr TOpenOptions OptionBit(TOpenOption Option) {
    return TOpenOptions(1u << Option);
}

// Lets the user choose a file to open. Filter is "Desc|*.pat|Desc2|*.a;*.b"; DefaultExt, without
// its dot, is added to a typed name that has no extension.
class TOpenDialog : public TCommonDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(TComponent* AOwner);

    QString FileName;
    QString InitialDir;
    QString Filter;
    QString DefaultExt;
    QString Title;
    TOpenOptions Options = OptionBit(ofHideReadOnly) | OptionBit(ofEnableSizing);

    // Runs the dialog modally; true, with FileName the chosen file, when the user confirmed.
    bool Execute();

protected:
    TOpenDialog(TComponent* AOwner, bool ForSaving);

private:
    bool ShowQtDialog();
    bool FForSaving;
};

// Lets the user choose the name of a file to save.
class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner, true) {}
};
