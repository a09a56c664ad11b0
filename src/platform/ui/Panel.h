#pragma once

#include "platform/ui/Control.h"

#include <QFrame>

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A plain container; its parent's background shows through it.
class TPanel : public QFrame, public TControl {
    Q_OBJECT
public:
    TPanel(TComponent* AOwner, QWidget* Parent);

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);

private:
    TBevelCut FBevelOuter = bvRaised;
};
