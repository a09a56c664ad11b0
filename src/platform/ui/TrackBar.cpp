// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TrackBar.h"
#include "platform/ui/Events.h"

// Passes the slider's valueChanged on to OnChange; the setters then let a failure kept from a
// handler out to their caller.
TTrackBar::TTrackBar(TComponent* AOwner, QWidget* Parent)
    : QSlider(Qt::Horizontal, Parent), TControl(this, AOwner) {
    setRange(0, 10);
    connect(this, &QSlider::valueChanged, this, [this] { RaiseEvent(OnChange, this); });
}

void TTrackBar::SetPosition(int Value) {
    setValue(Value);
    EventBoundary::RethrowPending();
}

// A new minimum can move the position and so run OnChange: with the position at 0, a minimum of 3
// makes it 3.
void TTrackBar::SetMin(int Value) {
    setMinimum(Value);
    EventBoundary::RethrowPending();
}

void TTrackBar::SetMax(int Value) {
    setMaximum(Value);
    EventBoundary::RethrowPending();
}
