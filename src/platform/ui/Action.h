// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"

#include <QAction>

// A command that menus and buttons share; its checked state reaches every one of them.
class TAction : public QAction, public TComponent {
    Q_OBJECT
public:
    explicit TAction(TComponent* AOwner);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value);
};
