// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/HotKey.h"

#include <limits>

// Translates between a shortcut number and the key sequence shown, with FUnshown holding a value
// that cannot be shown.
THotKey::THotKey(TComponent* AOwner, QWidget* Parent)
    : QKeySequenceEdit(Parent), TControl(this, AOwner) {
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this] { FUnshown = scNone; });
}

// Only the first combination of a sequence is a hot key.
qint32 THotKey::HotKey() const {
    if (FUnshown != scNone)
        return FUnshown;
    const QKeySequence sequence = keySequence();
    return sequence.isEmpty() ? scNone : KeyToShortCut(sequence[0]);
}

void THotKey::SetHotKey(qint32 Value) {
    // The range is checked before the cast, which could otherwise turn an outside value into some
    // other shortcut.
    const bool shortCut = Value >= 0 && Value <= std::numeric_limits<TShortCut>::max();
    const QKeyCombination key = shortCut ? ShortCutToKey(TShortCut(Value)) : Qt::Key_unknown;
    if (key.key() == Qt::Key_unknown)
        clear();
    else
        setKeySequence(QKeySequence(key));
    // Must come last: changing the sequence above can run the constructor's handler, which resets
    // FUnshown.
    FUnshown = key.key() == Qt::Key_unknown ? Value : scNone;
}
