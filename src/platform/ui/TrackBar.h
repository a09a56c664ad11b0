// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QSlider>

// A horizontal slider; Position stays within Min..Max, 0..10 at first. OnChange fires once for
// every change of the position, by the user or by code; a handler's failure during a change made
// in code reaches the code that made it.
class TTrackBar : public QSlider, public TControl {
    Q_OBJECT
public:
    TTrackBar(TComponent* AOwner, QWidget* Parent);

    int Position() const { return value(); }
    void SetPosition(int Value);
    int Min() const { return minimum(); }
    void SetMin(int Value);
    int Max() const { return maximum(); }
    void SetMax(int Value);

    TNotifyEvent OnChange;
};
