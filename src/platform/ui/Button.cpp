// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Button.h"
#include "platform/ui/Events.h"

// Forwards Qt's clicked signal to OnClick through RaiseEvent, with the button itself as sender.
TButton::TButton(TComponent* AOwner, QWidget* Parent)
    : QPushButton(Parent), TControl(this, AOwner) {
    connect(this, &QPushButton::clicked, this, [this] { RaiseEvent(OnClick, this); });
}
