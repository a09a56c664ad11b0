// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/PageControl.h"

// Starts without pages, so ActivePageIndex is -1 until one is added.
TPageControl::TPageControl(TComponent* AOwner, QWidget* Parent)
    : QTabWidget(Parent), TControl(this, AOwner) {}
