// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ShortCut.h"

#include <QKeySequenceEdit>

// A box in which the user presses the key combination to use; HotKey is that combination.
class THotKey : public QKeySequenceEdit, public TControl {
    Q_OBJECT
public:
    THotKey(TComponent* AOwner, QWidget* Parent);

    // A value that is no shortcut, or has no key on this keyboard, shows as no key, yet stays
    // the hot key as it came until another key is chosen, so that a stored value is never
    // written back as another.
    qint32 HotKey() const;
    void SetHotKey(qint32 Value);

private:
    qint32 FUnshown = scNone;
};
