// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QTabWidget>

// Pages behind tabs; ActivePageIndex is the page shown, -1 when there is none.
class TPageControl : public QTabWidget, public TControl {
    Q_OBJECT
public:
    TPageControl(TComponent* AOwner, QWidget* Parent);

    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int Value) { setCurrentIndex(Value); }
};
