// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Panel.h"

#include <QPainter>

// Draws a framed container and tracks whether its window counts as created. Showing the panel
// calls HandleNeeded, which runs CreateWnd only while FHandleAllocated is false; RecreateWnd
// clears the flag and runs it regardless. The flag is private, so an override of CreateWnd must
// call the base, or each show would create again.
TPanel::TPanel(TComponent* AOwner, QWidget* Parent) : QFrame(Parent), TControl(this, AOwner) {
    SetBevelOuter(bvRaised);
}

void TPanel::SetCaption(const QString& Value) {
    FCaption = Value;
    update();
}

void TPanel::SetShowCaption(bool Value) {
    FShowCaption = Value;
    update();
}

void TPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    setFrameShape(Value == bvNone ? QFrame::NoFrame : QFrame::Panel);
    setFrameShadow(Value == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

void TPanel::HandleNeeded() {
    if (!FHandleAllocated)
        CreateWnd();
}

void TPanel::RecreateWnd() {
    FHandleAllocated = false;
    CreateWnd();
}

void TPanel::showEvent(QShowEvent* Event) {
    HandleNeeded();
    QFrame::showEvent(Event);
}

void TPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (!FShowCaption || FCaption.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
}
