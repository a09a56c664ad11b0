// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Shape.h"

#include <QPainter>

// Paints a filled rectangle, 65 by 65 until resized; a new brush colour schedules a repaint.
TShape::TShape(TComponent* AOwner, QWidget* Parent) : QWidget(Parent), TControl(this, AOwner) {
    resize(65, 65);
}

void TShape::SetBrushColor(TColor Value) {
    FBrushColor = Value;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(ColorToQColor(FBrushColor));
    // The outline adds a pixel to each dimension, so 64 is drawn for 65.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
