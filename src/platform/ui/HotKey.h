#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ShortCut.h"

#include <QKeySequenceEdit>

// A box in which the user presses the key combination to use; HotKey is that combination.
class THotKey : public QKeySequenceEdit, public TControl {
    Q_OBJECT
public:
    THotKey(TComponent* AOwner, QWidget* Parent);

    TShortCut HotKey() const;
    // A value without a key on this keyboard shows as no key, yet stays the hot key until
    // another key is chosen, so that a stored value is never written back as none.
    void SetHotKey(TShortCut Value);

private:
    TShortCut FUnshown = scNone;
};
