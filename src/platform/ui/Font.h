// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Colors.h"

#include <QFont>

class QWidget;

enum TFontStyle : quint8 { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = quint8; // bit 1 << TFontStyle for each style present
constexpr TFontStyles StyleBit(TFontStyle Style) {
    return TFontStyles(1u << Style);
}

// A control's font, or a free-standing one. A control's face, size and style live in the
// widget's QFont; the colour, which may name a system colour, and the character set are kept
// here and painted through the widget's palette.
class TFont {
public:
    TFont();
    explicit TFont(QWidget* Control);
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    QString Name() const { return Get().family(); }
    void SetName(const QString& Value);
    int Size() const; // points
    void SetSize(int Value);
    int Height() const; // negative: the character height in pixels at 96 dpi
    void SetHeight(int Value);
    TFontStyles Style() const;
    void SetStyle(TFontStyles Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    int CharSet() const { return FCharSet; }
    void SetCharSet(int Value) { FCharSet = quint8(Value); }

    void Assign(const TFont& Source);
    QFont Font() const { return Get(); }

private:
    QFont Get() const;
    void Put(const QFont& Font);

    QWidget* FControl = nullptr;
    QFont FFont;
    TColor FColor = clWindowText;
    quint8 FCharSet = 1; // the default character set
};

// The Windows face names that forms store render in the desktop's own UI font.
void UseDesktopFontForWindowsFaces();
