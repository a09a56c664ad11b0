#include "platform/ui/RadioButton.h"

TRadioButton::TRadioButton(TComponent* AOwner, QWidget* Parent)
    : QRadioButton(Parent), TControl(this, AOwner) {
    SetTabStop(false);
    connect(this, &QRadioButton::toggled, this, &TRadioButton::SetTabStop);
}
