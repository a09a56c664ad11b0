// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QWidget>

class QToolButton;

enum TUpDownDirection { updNone, updUp, updDown };
using TUDChangingEventEx = std::function<void(TComponent* Sender, bool& AllowChange, int NewValue,
                                              TUpDownDirection Direction)>;

// A pair of arrow buttons, one above the other, that steps a position within Min..Max. Holding
// an arrow repeats it; the arrows never take the focus from the box they serve.
class TUpDown : public QWidget, public TControl {
    Q_OBJECT
public:
    TUpDown(TComponent* AOwner, QWidget* Parent);

    int Min = 0;
    int Max = 100;
    int Position() const { return FPosition; }
    void SetPosition(int Value) { FPosition = Value; }

    // Runs before the position moves; clearing AllowChange keeps it where it is.
    TUDChangingEventEx OnChangingEx;

private:
    void Step(TUpDownDirection Direction);
    int FPosition = 0;
};
