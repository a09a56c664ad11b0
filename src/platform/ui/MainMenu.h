// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"

#include <QMenuBar>
#include <vector>

class TMenuItem;

// The menu bar of a form. Its items are owned by the form like any component; the bar only
// shows them, in the order they were added.
class TMainMenu : public QMenuBar, public TComponent {
    Q_OBJECT
public:
    explicit TMainMenu(TComponent* AOwner);

    void Add(TMenuItem* Item);
    std::vector<TMenuItem*> Items() const;
};
