// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/NumberBox.h"

#include <limits>

// Widens Qt's default range of 0 to 99.99, to which SetValue would otherwise be clamped.
TNumberBox::TNumberBox(TComponent* AOwner, QWidget* Parent)
    : QDoubleSpinBox(Parent), TControl(this, AOwner) {
    setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}
