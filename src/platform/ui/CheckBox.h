// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QCheckBox>

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box whose OnClick fires once for every change of its state, by the user or by code,
// and never when the state is set to the value it has. A handler's failure during a change made
// in code reaches the code that made it.
class TCheckBox : public QCheckBox, public TControl {
    Q_OBJECT
public:
    TCheckBox(TComponent* AOwner, QWidget* Parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value);
    TCheckBoxState State() const;
    void SetState(TCheckBoxState Value);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool Value) { setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus); }

    // While set, state changes fire no OnClick.
    bool ClicksDisabled = false;
    TNotifyEvent OnClick;

protected:
    virtual void TextChanged() {}
    virtual void FontChanged() {}
    void changeEvent(QEvent* Event) override;
};
