// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/SpinEdit.h"

#include "platform/ui/Events.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

// The box's own range is the widest, so the user may type any number; the limits are applied
// where a value is set.
TSpinEdit::TSpinEdit(TComponent* AOwner, QWidget* Parent)
    : QSpinBox(Parent), TControl(this, AOwner) {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (!FSettingValue)
            Change();
    });
}

int TSpinEdit::Value() const {
    bool ok = false;
    const int typed = locale().toInt(cleanText(), &ok);
    return ok ? typed : FMinValue;
}

// The box rewrites its text without a word when a value is set; the change is told here, once.
void TSpinEdit::SetValue(int Value) {
    const QString before = text();
    FSettingValue = true;
    setValue(CheckValue(Value));
    FSettingValue = false;
    if (text() != before)
        Change();
}

void TSpinEdit::Change() {
    RaiseEvent(OnChange, this);
}

void TSpinEdit::stepBy(int Steps) {
    const qint64 next = qint64(Value()) + qint64(Steps) * Increment;
    const qint64 lowest = std::numeric_limits<int>::min();
    const qint64 highest = std::numeric_limits<int>::max();
    SetValue(int(std::clamp(next, lowest, highest)));
}

int TSpinEdit::CheckValue(int Value) const {
    if (FMinValue == FMaxValue)
        return Value;
    if (Value < FMinValue)
        return FMinValue;
    return Value > FMaxValue ? FMaxValue : Value;
}
