#include "platform/ui/HotKey.h"

THotKey::THotKey(TComponent* AOwner, QWidget* Parent)
    : QKeySequenceEdit(Parent), TControl(this, AOwner) {}

// Only the first combination of a sequence is a hot key.
TShortCut THotKey::HotKey() const {
    const QKeySequence sequence = keySequence();
    return sequence.isEmpty() ? scNone : KeyToShortCut(sequence[0]);
}

void THotKey::SetHotKey(TShortCut Value) {
    const QKeyCombination key = ShortCutToKey(Value);
    if (key.key() == Qt::Key_unknown)
        clear();
    else
        setKeySequence(QKeySequence(key));
}
