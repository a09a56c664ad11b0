// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnSpinEdit.h"

#include "platform/ui/ControlColor.h"

// Holds back the base class's Change while the value is out of range; the limits themselves count
// as inside.
void TVarnSpinEdit::Change() {
    const int value = Value();
    if (value >= MinValue() && value <= MaxValue()) {
        SetControlColor(this, clWindow);
        TSpinEdit::Change();
    } else {
        SetControlColor(this, clRed);
    }
}
