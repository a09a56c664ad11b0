// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/VarnSpinEdit.h"
#include "platform/ui/Panel.h"

class TLabel;

// A spin edit between two captions ("Front label" [ 5 ] "%") on a panel that is always as wide
// as its content.
class TVarnSpinEditSplit : public TPanel {
    Q_OBJECT
public:
    TVarnSpinEditSplit(TComponent* AOwner, QWidget* Parent);

    TVarnSpinEdit* Spin() const { return FSpin; }
    QString Caption1() const;
    void SetCaption1(const QString& Value);
    QString Caption2() const;
    void SetCaption2(const QString& Value);
    int Value() const { return FSpin->Value(); }
    void SetValue(int Value) { FSpin->SetValue(Value); }

    void Loaded() override;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void ArrangeControls();
    TLabel* FLabelFront;
    TVarnSpinEdit* FSpin;
    TLabel* FLabelEnd;
};
