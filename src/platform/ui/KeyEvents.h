// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Events.h"

#include <QChar>
#include <QtGlobal>
#include <functional>

class TComponent;

// Keys are Qt's key codes and the shift state Qt's modifiers. A handler that sets Key to 0
// swallows the key: the control does not see it.
using TShiftState = Qt::KeyboardModifiers;
using TKeyEvent = std::function<void(TComponent* Sender, int& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TComponent* Sender, QChar& Key)>;
