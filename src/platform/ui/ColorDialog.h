// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Colors.h"
#include "platform/ui/CommonDialog.h"

// A common dialog that stores one colour, black until SetColor changes it; system colours are kept
// as their numbers, unresolved.
class TColorDialog : public TCommonDialog {
    Q_OBJECT
public:
    using TCommonDialog::TCommonDialog;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }

private:
    TColor FColor = clBlack;
};
