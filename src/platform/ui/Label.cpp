// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Label.h"
#include "platform/ui/Events.h"

#include <QMouseEvent>

// Shows a caption and turns raw mouse events into a click. The press handler notes in FPressed
// whether the left button went down, the release handler tests and resets it, and Click then
// raises OnClick, so an override that skips the base leaves OnClick unraised. Text is forced to
// plain, since Qt would otherwise guess and render a caption that looks like markup.
TLabel::TLabel(TComponent* AOwner, QWidget* Parent) : QLabel(Parent), TControl(this, AOwner) {
    setTextFormat(Qt::PlainText);
}

void TLabel::SetAlignment(TAlignment Horizontal, TTextLayout Vertical) {
    const Qt::Alignment horizontal = Horizontal == taCenter         ? Qt::AlignHCenter
                                     : Horizontal == taRightJustify ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
    const Qt::Alignment vertical = Vertical == tlCenter   ? Qt::AlignVCenter
                                   : Vertical == tlBottom ? Qt::AlignBottom
                                                          : Qt::AlignTop;
    setAlignment(horizontal | vertical);
}

void TLabel::Click() {
    RaiseEvent(OnClick, this);
}

void TLabel::mousePressEvent(QMouseEvent* Event) {
    FPressed = Event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(Event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* Event) {
    const bool clicked = FPressed && Event->button() == Qt::LeftButton &&
                         rect().contains(Event->position().toPoint());
    FPressed = false;
    QLabel::mouseReleaseEvent(Event);
    // Runs last, when FPressed is reset and Qt has handled the release.
    if (clicked)
        Click();
}

void TLabel::enterEvent(QEnterEvent*) {
    MouseEnter();
}

void TLabel::leaveEvent(QEvent*) {
    MouseLeave();
}
