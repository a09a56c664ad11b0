// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/MenuItem.h"

TMenuItem::TMenuItem(TComponent* AOwner)
    : QAction(AOwner ? AOwner->Object() : nullptr), TComponent(this, AOwner) {}

// Qt ignores the checked state of an item that is not checkable; any item may show a check mark.
void TMenuItem::SetChecked(bool Value) {
    if (Value)
        setCheckable(true);
    setChecked(Value);
}
