// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Action.h"

TAction::TAction(TComponent* AOwner)
    : QAction(AOwner ? AOwner->Object() : nullptr), TComponent(this, AOwner) {}

// Qt ignores the checked state of an action that is not checkable; any action may be checked.
void TAction::SetChecked(bool Value) {
    if (Value)
        setCheckable(true);
    setChecked(Value);
}
