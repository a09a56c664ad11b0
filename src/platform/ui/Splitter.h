// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Align.h"
#include "platform/ui/Control.h"

#include <QWidget>

// A thin bar that the user drags across its parent: sideways when aligned left or right, up and
// down when aligned top or bottom, not at all otherwise.
class TSplitter : public QWidget, public TControl {
    Q_OBJECT
public:
    TSplitter(TComponent* AOwner, QWidget* Parent);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    bool Horizontal() const { return FAlign == alLeft || FAlign == alRight; }
    bool Vertical() const { return FAlign == alTop || FAlign == alBottom; }

    // Qt widgets have no docking edge.
    TAlign FAlign = alNone;
    QPoint FGrip;
};
