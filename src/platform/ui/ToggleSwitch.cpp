// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ToggleSwitch.h"

#include <QPainter>

// A checkable button that paints itself: QAbstractButton keeps the checked state and flips it on a
// click, and paintEvent draws the track and the knob from that state.
TToggleSwitch::TToggleSwitch(TComponent* AOwner, QWidget* Parent)
    : QAbstractButton(Parent), TControl(this, AOwner) {
    setCheckable(true);
    resize(sizeHint());
}

QSize TToggleSwitch::sizeHint() const {
    return {50, 20};
}

void TToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel in on each side leaves room for the outline. At 50 by 20 the track is 48 by 18 and
    // the knob 14 wide, its left edge at 3 when off and 33 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QPalette& colors = palette();
    painter.setPen(colors.color(QPalette::Mid));
    // A disabled switch loses the highlight even when on; the knob's place still shows the state.
    painter.setBrush(isChecked() && isEnabled() ? colors.color(QPalette::Highlight)
                                                : colors.color(QPalette::Button));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal left = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(colors.color(isChecked() ? QPalette::HighlightedText : QPalette::Dark));
    painter.drawEllipse(QRectF(left, track.top() + 2, knob, knob));
}
