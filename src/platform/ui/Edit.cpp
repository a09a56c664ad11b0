#include "platform/ui/Edit.h"

TEdit::TEdit(TComponent* AOwner, QWidget* Parent) : QLineEdit(Parent), TControl(this, AOwner) {}
