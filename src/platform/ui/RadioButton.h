// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QRadioButton>

// A radio button among the others of its parent: checking it unchecks them. Only the checked
// one is a tab stop, so the Tab key enters the group at its choice; the arrow keys move within.
class TRadioButton : public QRadioButton, public TControl {
    Q_OBJECT
public:
    TRadioButton(TComponent* AOwner, QWidget* Parent);

    bool Checked() const { return isChecked(); }
    // Unchecking the checked button leaves its group with none checked.
    void SetChecked(bool Value);
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool Value) { setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus); }
};
