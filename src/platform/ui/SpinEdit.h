#pragma once

#include "platform/ui/Control.h"

#include <QSpinBox>

// A box for a whole number with up and down buttons, without limits.
class TSpinEdit : public QSpinBox, public TControl {
    Q_OBJECT
public:
    TSpinEdit(TComponent* AOwner, QWidget* Parent);

    int Value() const { return value(); }
    void SetValue(int Value) { setValue(Value); }
};
