// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

// Manages a column of radio buttons whose ids in FButtons equal their item positions, which lets
// ItemIndex return the checked id directly. SetItems rebuilds the buttons and restores the choice
// through SetItemIndex.
TRadioGroup::TRadioGroup(TComponent* AOwner, QWidget* Parent)
    : QGroupBox(Parent), TControl(this, AOwner), FButtons(new QButtonGroup(this)) {
    new QVBoxLayout(this);
}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (const QAbstractButton* button : FButtons->buttons())
        items << button->text();
    return items;
}

void TRadioGroup::SetItems(const QStringList& Value) {
    // Read before the buttons go, as their deletion loses the check. With item 2 of three checked,
    // a new list of two ends with item 1 checked.
    const int index = ItemIndex();
    for (QAbstractButton* button : FButtons->buttons())
        delete button;
    for (int i = 0; i < Value.size(); ++i) {
        auto* button = new QRadioButton(Value[i], this);
        FButtons->addButton(button, i);
        layout()->addWidget(button);
    }
    SetItemIndex(index);
}

int TRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

// An exclusive group cannot lose its last check, so "none" is reached by lifting exclusivity.
void TRadioGroup::SetItemIndex(int Value) {
    // With no items the limit is -1, so any value means none.
    const int index = std::min(Value, int(FButtons->buttons().size()) - 1);
    if (index >= 0) {
        FButtons->button(index)->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = FButtons->checkedButton()) {
        FButtons->setExclusive(false);
        checked->setChecked(false);
        // Restored at once, or later clicks could check several buttons.
        FButtons->setExclusive(true);
    }
}
