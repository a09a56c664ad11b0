// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/CommonDialog.h"
#include "platform/ui/Font.h"

// Carries a free-standing font that starts as the application's and is changed through the
// returned reference.
class TFontDialog : public TCommonDialog {
    Q_OBJECT
public:
    using TCommonDialog::TCommonDialog;

    TFont& Font() { return FFont; }

private:
    TFont FFont;
};
