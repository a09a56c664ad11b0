// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Canvas.h"

#include <QFontMetrics>

// Measures how far the text advances in the canvas's current font, in pixels.
int TCanvas::TextWidth(const QString& Text) const {
    return QFontMetrics(Font.Font()).horizontalAdvance(Text);
}
