// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ScrollBar.h"

// The range bounds SetPosition too: Qt turns 150 into 100.
TScrollBar::TScrollBar(TComponent* AOwner, QWidget* Parent)
    : QScrollBar(Qt::Horizontal, Parent), TControl(this, AOwner) {
    setRange(0, 100);
}
