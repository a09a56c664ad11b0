// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CoreMask.h"

#include <QString>

// Core numbers are 1-based; core k is the processor of mask bit k - 1.
int GetProcessorCount();
TCoreMask CoreNumber2CoreMask(int CoreNo);
// The number a text of "1" and "0" spells in base 2, last character least significant; any
// other character counts as a zero digit.
TCoreMask BinaryText2Integer(const QString& Text);
