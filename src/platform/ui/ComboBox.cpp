#include "platform/ui/ComboBox.h"
#include "platform/ui/Events.h"

TCustomComboBox::TCustomComboBox(TComponent* AOwner, QWidget* Parent)
    : QComboBox(Parent), TControl(this, AOwner) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { RaiseEvent(OnChange, this); });
}
