// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnSpinEditD.h"

#include "platform/ui/Events.h"

#include <QTimer>

// Debounces edits with one repeating timer: Change restarts it, and TimerTimer stops it, so that
// one pause gives one report.
TVarnSpinEditD::TVarnSpinEditD(TComponent* AOwner, QWidget* Parent)
    : TSpinEdit(AOwner, Parent), FTimer(new QTimer(this)) {
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
    FTimer->start(FDelay);
}

void TVarnSpinEditD::SetDelay(int Value) {
    FDelay = Value;
    // A new interval restarts the wait of a running timer; a stopped one stays stopped until the
    // next change.
    if (FDelay > 0)
        FTimer->setInterval(FDelay);
    else
        FTimer->stop();
}

void TVarnSpinEditD::StopTimer() {
    FTimer->stop();
}

// Every change makes the full delay count anew.
void TVarnSpinEditD::Change() {
    if (FDelay > 0)
        FTimer->start(FDelay);
    TSpinEdit::Change();
}

void TVarnSpinEditD::TimerTimer() {
    // Stopped before the corrections: SetValue restarts the timer through Change, and a stop after
    // it would drop that later report.
    FTimer->stop();
    if (MaxValue() != 0 && Value() > MaxValue())
        SetValue(MaxValue());
    if (MinValue() != 0 && Value() < MinValue())
        SetValue(MinValue());
    RaiseEvent(OnChanged, this);
}
