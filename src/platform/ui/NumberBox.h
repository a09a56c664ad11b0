// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QDoubleSpinBox>

// A box for a floating-point number, shown with two decimals and without limits.
class TNumberBox : public QDoubleSpinBox, public TControl {
    Q_OBJECT
public:
    TNumberBox(TComponent* AOwner, QWidget* Parent);

    double Value() const { return value(); }
    void SetValue(double Value) { setValue(Value); }
};
