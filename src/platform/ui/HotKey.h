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
    void SetHotKey(TShortCut Value);
};
