// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/LabeledEdit.h"

#include <QLabel>

// Keeps a caption label in step with an edit. The label is a sibling under the same parent, so Qt
// does not move or hide it along with the edit; moveEvent and setVisible do.
TCustomLabeledEdit::TCustomLabeledEdit(TComponent* AOwner, QWidget* Parent)
    : QLineEdit(Parent), TControl(this, AOwner), FLabel(new QLabel(Parent)) {
    FLabel->setBuddy(this);
}

QString TCustomLabeledEdit::LabelCaption() const {
    return FLabel->text();
}

void TCustomLabeledEdit::SetLabelCaption(const QString& Value) {
    FLabel->setText(Value);
    FLabel->adjustSize();
    PlaceLabel();
}

void TCustomLabeledEdit::PlaceLabel() {
    // An edit at y 50 with a label 15 high puts it at 32.
    FLabel->move(x(), y() - FLabel->height() - 3);
}

void TCustomLabeledEdit::moveEvent(QMoveEvent* Event) {
    QLineEdit::moveEvent(Event);
    PlaceLabel();
}

void TCustomLabeledEdit::setVisible(bool Visible) {
    QLineEdit::setVisible(Visible);
    FLabel->setVisible(Visible);
}
