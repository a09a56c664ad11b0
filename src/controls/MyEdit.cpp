// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/MyEdit.h"

#include "platform/os/FormatSettings.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"

// Lets characters usable in a number through to TEdit::KeyPress and answers others with a beep,
// judging each character alone, not the number as a whole.
bool IsNumericChar(QChar Ch) {
    if (Ch.unicode() < 32 || Ch == u'+' || Ch == u'-' || (Ch >= u'0' && Ch <= u'9'))
        return true;
    // Just the first character of the separator counts.
    const QString& separator = FormatSettings().DecimalSeparator;
    return !separator.isEmpty() && Ch == separator.front();
}

void TMyEdit::KeyPress(QChar& Key) {
    if (IsNumericChar(Key))
        return TEdit::KeyPress(Key);
    Key = QChar();
    MessageBeep(MB_ICONWARNING);
}
