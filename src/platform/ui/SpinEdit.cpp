#include "platform/ui/SpinEdit.h"

#include <limits>

TSpinEdit::TSpinEdit(TComponent* AOwner, QWidget* Parent)
    : QSpinBox(Parent), TControl(this, AOwner) {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
