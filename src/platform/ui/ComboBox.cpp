#include "platform/ui/ComboBox.h"

TCustomComboBox::TCustomComboBox(TComponent* AOwner, QWidget* Parent)
    : QComboBox(Parent), TControl(this, AOwner) {}
