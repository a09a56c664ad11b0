// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Control.h"

#include <QWidget>

// Gives a widget the component-style interface by passing almost every property straight to Qt, so
// nothing has to be kept in step when Qt changes the widget itself. The cursor is the exception:
// its value is stored here beside the widget's.
TControl::TControl(QWidget* Self, TComponent* AOwner)
    : TComponent(Self, AOwner), FWidget(Self), FFont(Self) {}

int TControl::Left() const {
    return FWidget->x();
}
int TControl::Top() const {
    return FWidget->y();
}
int TControl::Width() const {
    return FWidget->width();
}
int TControl::Height() const {
    return FWidget->height();
}

void TControl::SetWidth(int Value) {
    // Qt resizes both dimensions together, so the present height is passed back unchanged.
    FWidget->resize(Value, FWidget->height());
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    FWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
}

QString TControl::Hint() const {
    return FWidget->toolTip();
}
void TControl::SetHint(const QString& Value) {
    FWidget->setToolTip(Value);
}

bool TControl::Enabled() const {
    // Also false while a parent is disabled, so it can differ from the value last given to
    // SetEnabled.
    return FWidget->isEnabled();
}
void TControl::SetEnabled(bool Value) {
    FWidget->setEnabled(Value);
}

// Visible is the control's own wish: a control on a window not shown yet still counts as visible.
bool TControl::Visible() const {
    return !FWidget->isHidden();
}
void TControl::SetVisible(bool Value) {
    FWidget->setVisible(Value);
}

void TControl::SetCursor(TCursor Value) {
    FCursor = Value;
    switch (Value) {
    case crHandPoint:
        FWidget->setCursor(Qt::PointingHandCursor);
        break;
    case crIBeam:
        FWidget->setCursor(Qt::IBeamCursor);
        break;
    case crHourGlass:
        FWidget->setCursor(Qt::WaitCursor);
        break;
    case crArrow:
        FWidget->setCursor(Qt::ArrowCursor);
        break;
    default:
        // Drops the widget's own cursor, so the parent's shows through again.
        FWidget->unsetCursor();
    }
}
