// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Frame.h"

// The visual parent and the owning component are separate and go to different bases.
TFrame::TFrame(TComponent* AOwner, QWidget* Parent) : QWidget(Parent), TControl(this, AOwner) {}
