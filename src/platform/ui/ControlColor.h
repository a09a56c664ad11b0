// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Colors.h"

class QWidget;

// Paints the text area of `Control` in `Color`; clWindow and clDefault give it back the
// palette's own. The text turns black or white, whichever reads on the colour, so that a tint
// stays readable under a dark desktop palette and under the program's style.
void SetControlColor(QWidget* Control, TColor Color);
