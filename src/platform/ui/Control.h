// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Font.h"

class QWidget;

enum TCursor { crDefault = 0, crArrow = -2, crIBeam = -4, crHourGlass = -11, crHandPoint = -21 };

// What every visible control adds to a component: its place in its parent, hint, font,
// cursor, and enabled and visible states, all held by the widget itself.
class TControl : public TComponent {
public:
    TControl(QWidget* Self, TComponent* AOwner);

    QWidget* Widget() const { return FWidget; }
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int Value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    QString Hint() const;
    void SetHint(const QString& Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Visible() const;
    void SetVisible(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    TFont& Font() { return FFont; }

private:
    QWidget* FWidget;
    TFont FFont;
    TCursor FCursor = crDefault;
};
