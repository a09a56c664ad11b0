// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ButtonedEdit.h"

#include <QIcon>
#include <QToolButton>

// Puts a tool button inside an edit box as its child. Each resize or change of visibility goes
// through PlaceButton, which sets the button's geometry and the text margin together so that they
// stay in step.
TButtonedEdit::TButtonedEdit(TComponent* AOwner, QWidget* Parent)
    : TEdit(AOwner, Parent), FRightButton(new QToolButton(this)) {
    FRightButton->setObjectName(QStringLiteral("RightButton"));
    // An auto-raised tool button paints the icon's Active image under the mouse.
    FRightButton->setAutoRaise(true);
    // Without its own cursor the button would inherit the one of the edit box.
    FRightButton->setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was.
    FRightButton->setFocusPolicy(Qt::NoFocus);
    FRightButton->setIconSize(QSize(16, 16));
    connect(FRightButton, &QToolButton::clicked, this,
            [this] { RaiseEvent(OnRightButtonClick, this); });
    PlaceButton();
}

void TButtonedEdit::SetRightButtonIcon(const QIcon& Icon) {
    FRightButton->setIcon(Icon);
}

QString TButtonedEdit::RightButtonHint() const {
    return FRightButton->toolTip();
}

void TButtonedEdit::SetRightButtonHint(const QString& Value) {
    FRightButton->setToolTip(Value);
}

bool TButtonedEdit::RightButtonVisible() const {
    // Asks for the button's own hidden flag: isVisible would be false as long as the edit box
    // itself is not shown.
    return !FRightButton->isHidden();
}

void TButtonedEdit::SetRightButtonVisible(bool Value) {
    FRightButton->setVisible(Value);
    PlaceButton();
}

void TButtonedEdit::resizeEvent(QResizeEvent* Event) {
    TEdit::resizeEvent(Event);
    PlaceButton();
}

// The text stops where the button starts.
void TButtonedEdit::PlaceButton() {
    // One pixel stays free around the button: in a box 200 wide and 24 high the side is 22 and the
    // left edge 177.
    const int side = height() - 2;
    FRightButton->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, RightButtonVisible() ? side : 0, 0);
}
