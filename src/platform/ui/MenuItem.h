// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"

#include <QAction>

// A menu entry that is both a Qt action and a component.
class TMenuItem : public QAction, public TComponent {
    Q_OBJECT
public:
    explicit TMenuItem(TComponent* AOwner);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool Value);
};
