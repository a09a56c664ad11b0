// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Colors.h"
#include "platform/ui/Control.h"

#include <QWidget>

// A rectangle filled with the brush colour and outlined in black.
class TShape : public QWidget, public TControl {
    Q_OBJECT
public:
    TShape(TComponent* AOwner, QWidget* Parent);

    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Kept as given: a system colour must stay one, and a QColor would forget that.
    TColor FBrushColor = clWhite;
};
