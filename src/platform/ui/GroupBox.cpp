// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/GroupBox.h"

// A titled box that finds its controls by scanning its direct children at each call, passing over
// objects that are no TControl.
TGroupBox::TGroupBox(TComponent* AOwner, QWidget* Parent)
    : QGroupBox(Parent), TControl(this, AOwner) {}

std::vector<TControl*> TGroupBox::Controls() const {
    std::vector<TControl*> controls;
    for (QObject* child : children())
        if (auto* control = dynamic_cast<TControl*>(child))
            controls.push_back(control);
    return controls;
}
