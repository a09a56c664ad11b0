// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/MainMenu.h"

#include "platform/ui/MenuItem.h"

// Builds the bar under its owner's widget, or without a parent when the owner is null or no
// widget.
TMainMenu::TMainMenu(TComponent* AOwner)
    : QMenuBar(AOwner ? qobject_cast<QWidget*>(AOwner->Object()) : nullptr),
      TComponent(this, AOwner) {}

void TMainMenu::Add(TMenuItem* Item) {
    addAction(Item);
}

// Skips actions that are not TMenuItem.
std::vector<TMenuItem*> TMainMenu::Items() const {
    std::vector<TMenuItem*> items;
    for (QAction* action : actions())
        if (auto* item = qobject_cast<TMenuItem*>(action))
            items.push_back(item);
    return items;
}
