// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/SpinEdit.h"

class QTimer;

// A spin edit that, besides OnChange at once, raises OnChanged once the value has rested for
// Delay milliseconds. Then a value beyond a limit is brought back to it, where a limit of 0
// means none on that side; the correction is a change of its own and is reported one delay
// later. A new control waits too: without a change, OnChanged comes Delay after construction.
class TVarnSpinEditD : public TSpinEdit {
    Q_OBJECT
public:
    TVarnSpinEditD(TComponent* AOwner, QWidget* Parent);

    int Delay() const { return FDelay; }
    // 0 stops the waiting for good: OnChanged no longer comes.
    void SetDelay(int Value);
    // Drops a pending OnChanged.
    void StopTimer();

    TNotifyEvent OnChanged;

protected:
    void Change() override;

private:
    void TimerTimer();
    QTimer* FTimer;
    int FDelay = 1200;
};
