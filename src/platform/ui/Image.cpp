// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Image.h"

#include <QPainter>

// Keeps a pixmap and draws it on each paint event; SetPicture only stores it and schedules the
// repaint.
TImage::TImage(TComponent* AOwner, QWidget* Parent) : QWidget(Parent), TControl(this, AOwner) {}

void TImage::SetPicture(const QPixmap& Value) {
    FPicture = Value;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (FPicture.isNull())
        return;
    // A 200 pixel wide pixmap with a device pixel ratio of 2 takes 100 units here.
    QSize size = FPicture.deviceIndependentSize().toSize();
    if (Stretch)
        size = this->size();
    // A 40 wide picture centred in a 100 wide control starts at x = 30; a stretched one always
    // starts at 0.
    const QPoint origin =
        Center ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2) : QPoint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(origin, size), FPicture);
}
