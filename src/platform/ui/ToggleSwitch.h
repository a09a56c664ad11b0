// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QAbstractButton>

enum TToggleSwitchState { tssOff, tssOn };

// An on/off switch: a rounded track with a knob at its left (off) or right (on) end. A click
// flips it.
class TToggleSwitch : public QAbstractButton, public TControl {
    Q_OBJECT
public:
    TToggleSwitch(TComponent* AOwner, QWidget* Parent);

    TToggleSwitchState State() const { return isChecked() ? tssOn : tssOff; }
    void SetState(TToggleSwitchState Value) { setChecked(Value == tssOn); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
};
