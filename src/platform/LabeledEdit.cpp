/*
 * Keeps a separate QLabel above a line edit. The label is a sibling, not a child, so moves and
 * visibility changes have to be passed on to it.
 */
#include "platform/LabeledEdit.h"

#include <QLabel>

TLabeledEdit::TLabeledEdit(TComponent* AOwner, QWidget* Parent)
    : QLineEdit(Parent), TControl(this, AOwner), FLabel(new QLabel(Parent)) {
    FLabel->setBuddy(this);
}

QString TLabeledEdit::LabelCaption() const {
    return FLabel->text();
}

void TLabeledEdit::SetLabelCaption(const QString& Value) {
    FLabel->setText(Value);
    // The size comes first, because PlaceLabel works from the label's height.
    FLabel->adjustSize();
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    // An edit at y 40 with a label 15 high puts the label at 22, leaving a gap of 3.
    FLabel->move(x(), y() - FLabel->height() - 3);
}

void TLabeledEdit::moveEvent(QMoveEvent* Event) {
    QLineEdit::moveEvent(Event);
    PlaceLabel();
}

void TLabeledEdit::setVisible(bool Visible) {
    QLineEdit::setVisible(Visible);
    FLabel->setVisible(Visible);
}
