// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Edit.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Switching windows or opening a context menu takes the focus only for a while: the control
// keeps it as far as its user is concerned.
bool FocusMoves(const QFocusEvent* Event) {
    return Event->reason() != Qt::ActiveWindowFocusReason &&
           Event->reason() != Qt::PopupFocusReason;
}

} // namespace

TEdit::TEdit(TComponent* AOwner, QWidget* Parent) : QLineEdit(Parent), TControl(this, AOwner) {
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TEdit::Change() {
    RaiseEvent(OnChange, this);
}

void TEdit::KeyDown(int& Key, TShiftState Shift) {
    RaiseEvent(OnKeyDown, this, Key, Shift);
}

void TEdit::KeyPress(QChar& Key) {
    RaiseEvent(OnKeyPress, this, Key);
}

void TEdit::DoEnter() {
    RaiseEvent(OnEnter, this);
}

void TEdit::DoExit() {
    RaiseEvent(OnExit, this);
}

void TEdit::keyPressEvent(QKeyEvent* Event) {
    int key = Event->key();
    KeyDown(key, Event->modifiers());
    if (key == 0)
        return Event->accept();
    if (Event->text().size() == 1) {
        QChar ch = Event->text().front();
        KeyPress(ch);
        if (ch.isNull())
            return Event->accept();
    }
    QLineEdit::keyPressEvent(Event);
}

void TEdit::mouseReleaseEvent(QMouseEvent* Event) {
    QLineEdit::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        RaiseEvent(OnClick, this);
}

// A window's first focus enters the control like any move does; its coming back to a window
// does not, since the control never left as far as its user is concerned.
void TEdit::focusInEvent(QFocusEvent* Event) {
    QLineEdit::focusInEvent(Event);
    if (FEntered && !FocusMoves(Event))
        return;
    FEntered = true;
    DoEnter();
}

void TEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    if (!FocusMoves(Event))
        return;
    FEntered = false;
    DoExit();
}
