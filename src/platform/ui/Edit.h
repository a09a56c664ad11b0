// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/KeyEvents.h"

#include <QLineEdit>

// A one-line text box. OnChange follows every change of the text, typed or set in code.
class TEdit : public QLineEdit, public TControl {
    Q_OBJECT
public:
    TEdit(TComponent* AOwner, QWidget* Parent);

    QString Text() const { return text(); }
    void SetText(const QString& Value) { setText(Value); }
    int SelStart() const { return cursorPosition(); }
    void SetSelStart(int Value) { setCursorPosition(Value); }
    int SelLength() const { return int(selectedText().size()); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool Value) { setReadOnly(Value); }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    virtual void Change();
    // A key goes down, then, when it types a character, that character is pressed; either
    // step may swallow it by setting it to 0.
    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    virtual void DoEnter();
    virtual void DoExit();
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    // Entered and not yet exited: a focus that only leaves with the window keeps it.
    bool FEntered = false;
};
