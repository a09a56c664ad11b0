// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// The classic warning sound of a refused key or action; Type is one of the message-box icon
// styles (MB_ICONWARNING ...). Tests install a handler that counts the beeps.
using BeepHandler = std::function<void(int Type)>;

void MessageBeep(int Type);
// Installs `Handler` and returns the one it replaces; an empty handler restores the real sound.
BeepHandler SetBeepHandler(BeepHandler Handler);
