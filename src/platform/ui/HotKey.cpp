#include "platform/ui/HotKey.h"

THotKey::THotKey(TComponent* AOwner, QWidget* Parent)
    : QKeySequenceEdit(Parent), TControl(this, AOwner) {
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this] { FUnshown = scNone; });
}

// Only the first combination of a sequence is a hot key.
TShortCut THotKey::HotKey() const {
    if (FUnshown != scNone)
        return FUnshown;
    const QKeySequence sequence = keySequence();
    return sequence.isEmpty() ? scNone : KeyToShortCut(sequence[0]);
}

void THotKey::SetHotKey(TShortCut Value) {
    const QKeyCombination key = ShortCutToKey(Value);
    if (key.key() == Qt::Key_unknown)
        clear();
    else
        setKeySequence(QKeySequence(key));
    FUnshown = key.key() == Qt::Key_unknown ? Value : scNone;
}
