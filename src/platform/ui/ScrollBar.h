// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QScrollBar>

// A horizontal scroll bar from 0 to 100.
class TScrollBar : public QScrollBar, public TControl {
    Q_OBJECT
public:
    TScrollBar(TComponent* AOwner, QWidget* Parent);

    int Position() const { return value(); }
    void SetPosition(int Value) { setValue(Value); }
};
