// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Edit.h"

// The characters a number may be typed with: control characters (editing keys such as
// Backspace and the clipboard shortcuts), the signs, the digits and the user's decimal separator.
bool IsNumericChar(QChar Ch);

// An edit box that refuses, with a warning beep, every typed character that cannot be part of a
// number. Pasted text is not filtered: its owner copes with any text.
class TMyEdit : public TEdit {
    Q_OBJECT
public:
    using TEdit::TEdit;

protected:
    void KeyPress(QChar& Key) override;
};
