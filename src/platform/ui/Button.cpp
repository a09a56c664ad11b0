#include "platform/ui/Button.h"

TButton::TButton(TComponent* AOwner, QWidget* Parent)
    : QPushButton(Parent), TControl(this, AOwner) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}
