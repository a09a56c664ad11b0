// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Splitter.h"

#include <QMouseEvent>

// Turns a mouse drag into a move of the bar: the press keeps the grip point in FGrip, and moves
// with the left button held shift the bar along the axis that FAlign allows.
TSplitter::TSplitter(TComponent* AOwner, QWidget* Parent)
    : QWidget(Parent), TControl(this, AOwner) {
    SetAlign(alLeft);
    resize(3, 100);
}

void TSplitter::SetAlign(TAlign Value) {
    FAlign = Value;
    if (Horizontal())
        setCursor(Qt::SplitHCursor);
    else if (Vertical())
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void TSplitter::mousePressEvent(QMouseEvent* Event) {
    FGrip = Event->position().toPoint();
}

void TSplitter::mouseMoveEvent(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    // Event positions are relative to the bar, so each move brings the grip back under the
    // pointer: gripped at x 1 and now at 6, the bar goes 5 to the right.
    const QPoint shift = Event->position().toPoint() - FGrip;
    if (Horizontal())
        SetLeft(x() + shift.x());
    else if (Vertical())
        SetTop(y() + shift.y());
}
