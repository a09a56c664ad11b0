// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/MyEdit.h"
#include "platform/ui/Control.h"
#include "platform/ui/UpDown.h"

#include <QWidget>

// A box for a floating-point number with an arrow pair at its right edge. The value is kept
// within MinValue..MaxValue when set in code or stepped; a typed value outside the range stays
// until the focus leaves. The text shows the value with at most Decimals decimals.
class TFloatSpinEdit : public QWidget, public TControl {
    Q_OBJECT
public:
    TFloatSpinEdit(TComponent* AOwner, QWidget* Parent);
    ~TFloatSpinEdit() override;

    double Value() const { return FValue; }
    void SetValue(double Value);
    // Plain settings: changing one neither moves the value into range nor rewrites the text.
    double MinValue = -10;
    double MaxValue = 10;
    double Increment = 0.1;
    int Decimals = 2; // only the low 8 bits count

    // The children carry these states; the control itself stays enabled.
    bool Enabled() const;
    void SetEnabled(bool Value);
    QString Hint() const;
    void SetHint(const QString& Value);

    QString ValueAsString() const;
    QString ValueAsString(quint8 HowManyDecimals) const;

    TMyEdit* EditBox() const { return FEditBox; }
    TUpDown* UpDown() const { return FUpDown; }

    void Loaded() override;

    // After every change of the value, except while the control is being loaded.
    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    double ClampToRange(double X) const;
    void UpdateEditText();
    void EditChange();
    void EditKeyDown(int& Key, TShiftState Shift);
    void EditEnter();
    void EditExit();
    void UpDownChangingEx(TUpDownDirection Direction);

    double FValue = 0;
    TUpDown* FUpDown;
    TMyEdit* FEditBox;
};
