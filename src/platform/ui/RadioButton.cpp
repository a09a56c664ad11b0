// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/RadioButton.h"

TRadioButton::TRadioButton(TComponent* AOwner, QWidget* Parent)
    : QRadioButton(Parent), TControl(this, AOwner) {
    SetTabStop(false);
    connect(this, &QRadioButton::toggled, this, &TRadioButton::SetTabStop);
}

// Qt keeps the checked button of its group checked; lifting the exclusiveness for the moment
// lets the group have no button checked, as a restored group with none chosen must.
void TRadioButton::SetChecked(bool Value) {
    if (Value || !isChecked() || !autoExclusive()) {
        setChecked(Value);
        return;
    }
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(true);
}
