// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ComboBox.h"
#include "platform/ui/Events.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

// Forwards Qt's index signal to OnChange and paints the box itself so that a long text ends in an
// ellipsis. Painting and callers share ShownText, so both get the same shortened string.
TCustomComboBox::TCustomComboBox(TComponent* AOwner, QWidget* Parent)
    : QComboBox(Parent), TControl(this, AOwner) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] { RaiseEvent(OnChange, this); });
}

QString TCustomComboBox::ShownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
}

void TCustomComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced only for the label: initStyleOption fills in the full text, which the style would
    // draw unshortened over the frame.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
