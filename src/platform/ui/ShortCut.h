// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QtGlobal>

// A key with its modifiers in 16 bits: the virtual-key code in the low byte, the modifier flags
// in the high byte. 0 is no key.
using TShortCut = quint16;
constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// A key without a virtual-key code, and the Meta key, which has no flag, give scNone.
TShortCut KeyToShortCut(QKeyCombination Key);
// Qt::Key_unknown for a value without a key, or with flags beyond Shift, Ctrl and Alt. Every
// other value comes back through KeyToShortCut as it was.
QKeyCombination ShortCutToKey(TShortCut ShortCut);
