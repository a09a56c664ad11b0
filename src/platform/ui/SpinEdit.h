// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QSpinBox>

// A box for a whole number with up and down buttons. The value is read from the text (a text
// that is no number reads as MinValue) and may be typed outside MinValue..MaxValue; set in code
// or stepped with the arrows it is kept within them, unless the two are equal, which means no
// limits. OnChange follows every change of the text, typed or set in code.
class TSpinEdit : public QSpinBox, public TControl {
    Q_OBJECT
public:
    TSpinEdit(TComponent* AOwner, QWidget* Parent);

    int Value() const;
    void SetValue(int Value);
    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value) { FMinValue = Value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value) { FMaxValue = Value; }
    int Increment = 1;

    TNotifyEvent OnChange;

protected:
    virtual void Change();
    void stepBy(int Steps) override;
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    int CheckValue(int Value) const;
    bool FSettingValue = false;
    int FMinValue = 0;
    int FMaxValue = 0;
};
