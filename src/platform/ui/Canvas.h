// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Font.h"

// A drawing surface on the screen, for measuring text in a given font.
class TCanvas {
public:
    TFont Font;
    int TextWidth(const QString& Text) const;
};
