// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/CheckBox.h"
#include "platform/ui/Events.h"

#include <QEvent>

// Turns Qt's stateChanged, which is emitted only on a real change, into OnClick unless
// ClicksDisabled is set. The setters run through the same signal, so changes made in code raise
// OnClick as well.
TCheckBox::TCheckBox(TComponent* AOwner, QWidget* Parent)
    : QCheckBox(Parent), TControl(this, AOwner) {
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (!ClicksDisabled)
            RaiseEvent(OnClick, this);
    });
}

void TCheckBox::SetCaption(const QString& Value) {
    // An equal caption returns early, so TextChanged runs only for a new text.
    if (Value == text())
        return;
    setText(Value);
    update();
    TextChanged();
}

TCheckBoxState TCheckBox::State() const {
    switch (checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TCheckBox::SetChecked(bool Value) {
    setChecked(Value);
    // OnClick has run inside setChecked; a failure kept pending there is raised here, once Qt's
    // code has returned.
    EventBoundary::RethrowPending();
}

void TCheckBox::SetState(TCheckBoxState Value) {
    // Nothing here turns tristate off again, so later clicks by the user can reach the grayed
    // state too.
    if (Value == cbGrayed)
        setTristate(true);
    setCheckState(Value == cbChecked  ? Qt::Checked
                  : Value == cbGrayed ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
    EventBoundary::RethrowPending();
}

void TCheckBox::changeEvent(QEvent* Event) {
    QCheckBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        FontChanged();
}
