/*
 * Holds the dialog's font and hands it out by reference, so callers change it in place.
 */
#pragma once

#include "platform/CommonDialog.h"
#include "platform/Font.h"

class TFontDialog : public TCommonDialog {
    Q_OBJECT
public:
    using TCommonDialog::TCommonDialog;

    TFont& Font() { return FFont; }

private:
    TFont FFont;
};
