/*
 * Adds one colour to the common dialog, black until SetColor changes it.
 */
#pragma once

#include "platform/Colors.h"
#include "platform/CommonDialog.h"

class TColorDialog : public TCommonDialog {
    Q_OBJECT
public:
    using TCommonDialog::TCommonDialog;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }

private:
    TColor FColor = clBlack;
};
