#include "platform/ui/Panel.h"

TPanel::TPanel(TComponent* AOwner, QWidget* Parent) : QFrame(Parent), TControl(this, AOwner) {
    SetBevelOuter(bvRaised);
}

void TPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    setFrameShape(Value == bvNone ? QFrame::NoFrame : QFrame::Panel);
    setFrameShadow(Value == bvLowered ? QFrame::Sunken : QFrame::Raised);
}
