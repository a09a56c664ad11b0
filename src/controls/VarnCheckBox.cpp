// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnCheckBox.h"

#include "platform/ui/Canvas.h"

namespace {
// Room for the check mark and its gap, and a margin after the caption; not scaled.
constexpr int CheckMarkAllowance = 21;
constexpr int CaptionMargin = 4;
} // namespace

TVarnCheckBox::TVarnCheckBox(TComponent* AOwner, QWidget* Parent) : TCheckBox(AOwner, Parent) {}

void TVarnCheckBox::SetAutoSize(bool Value) {
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    if (FAutoSize)
        AdjustWidth();
}

// Caption and font arrive while the box is loading; it is measured once, when loading ends.
void TVarnCheckBox::Loaded() {
    TCheckBox::Loaded();
    AdjustWidth();
}

void TVarnCheckBox::TextChanged() {
    AdjustWidth();
}

void TVarnCheckBox::FontChanged() {
    if (FAutoSize)
        AdjustWidth();
}

void TVarnCheckBox::AdjustWidth() {
    if ((ComponentState() & csLoading) != 0 || !FAutoSize)
        return;
    TCanvas canvas;
    canvas.Font.Assign(Font());
    SetWidth(canvas.TextWidth(Caption()) + CheckMarkAllowance + CaptionMargin);
}
