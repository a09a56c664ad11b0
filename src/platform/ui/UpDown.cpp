// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/UpDown.h"

#include "platform/ui/Events.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button belongs to Parent, which deletes it.
QToolButton* ArrowButton(QWidget* Parent, Qt::ArrowType Arrow, const QString& Name) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setArrowType(Arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    // Ignored in both directions, the buttons' own size hints do not count, and the layout shares
    // out whatever room the widget has.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

} // namespace

TUpDown::TUpDown(TComponent* AOwner, QWidget* Parent) : QWidget(Parent), TControl(this, AOwner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolButton* up = ArrowButton(this, Qt::UpArrow, QStringLiteral("UpButton"));
    QToolButton* down = ArrowButton(this, Qt::DownArrow, QStringLiteral("DownButton"));
    layout->addWidget(up);
    layout->addWidget(down);
    // With auto-repeat on, clicked also comes again and again while the arrow is held, so each
    // repeat is a full Step that the handler can refuse.
    connect(up, &QToolButton::clicked, this, [this] { Step(updUp); });
    connect(down, &QToolButton::clicked, this, [this] { Step(updDown); });
}

void TUpDown::Step(TUpDownDirection Direction) {
    // At a limit next is the present position, and the handler still runs: at 100 with Max 100, an
    // up click reports 100.
    const int next = Direction == updUp ? (FPosition < Max ? FPosition + 1 : FPosition)
                                        : (FPosition > Min ? FPosition - 1 : FPosition);
    bool allowChange = true;
    // The handler still sees the old Position. A position it sets itself is overwritten by next
    // unless it clears allowChange.
    RaiseEvent(OnChangingEx, this, allowChange, next, Direction);
    if (allowChange)
        FPosition = next;
}
