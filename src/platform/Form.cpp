#include "platform/Form.h"

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

// The frame's thickness is what the outer size adds to the client size.
void TForm::SetWidth(int value) {
    resize(value - (Width() - width()), height());
}

void TForm::SetHeight(int value) {
    resize(width(), value - (Height() - height()));
}
