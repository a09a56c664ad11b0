// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {
// Reads and changes a font through one pair of accessors: Get copies the QFont of the bound
// widget, or the free-standing one when there is no widget, and Put stores it back. The setters of
// face, size and style alter such a copy, so the other properties survive. Colour takes its own
// way through the widget's palette. With 96 pixels and 72 points to the inch, a point is 4/3 of a
// pixel.
constexpr double PixelsPerPoint = 96.0 / 72.0;
}

TFont::TFont() : FFont(QApplication::font()) {}

TFont::TFont(QWidget* Control) : FControl(Control) {}

QFont TFont::Get() const {
    return FControl ? FControl->font() : FFont;
}

void TFont::Put(const QFont& Font) {
    if (FControl)
        FControl->setFont(Font);
    else
        FFont = Font;
}

void TFont::SetName(const QString& Value) {
    QFont font = Get();
    font.setFamilies({Value});
    Put(font);
}

int TFont::Size() const {
    return int(std::lround(Get().pointSizeF()));
}

void TFont::SetSize(int Value) {
    QFont font = Get();
    font.setPointSizeF(Value);
    Put(font);
}

// A 9 point font gives 9 * 4/3 = 12, returned as -12.
int TFont::Height() const {
    return -int(std::lround(Get().pointSizeF() * PixelsPerPoint));
}

void TFont::SetHeight(int Value) {
    QFont font = Get();
    font.setPointSizeF(std::abs(Value) / PixelsPerPoint);
    Put(font);
}

TFontStyles TFont::Style() const {
    const QFont font = Get();
    return TFontStyles((font.bold() ? StyleBit(fsBold) : 0) |
                       (font.italic() ? StyleBit(fsItalic) : 0) |
                       (font.underline() ? StyleBit(fsUnderline) : 0) |
                       (font.strikeOut() ? StyleBit(fsStrikeOut) : 0));
}

// Replaces all four styles at once: a Value of 3 sets bold and italic and clears underline and
// strikeout.
void TFont::SetStyle(TFontStyles Value) {
    QFont font = Get();
    font.setBold(Value & StyleBit(fsBold));
    font.setItalic(Value & StyleBit(fsItalic));
    font.setUnderline(Value & StyleBit(fsUnderline));
    font.setStrikeOut(Value & StyleBit(fsStrikeOut));
    Put(font);
}

void TFont::SetColor(TColor Value) {
    FColor = Value;
    if (!FControl)
        return;
    QPalette palette = FControl->palette();
    const QColor color = ColorToQColor(Value);
    // Widgets draw their text with different roles, so all three get the colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, color);
    FControl->setPalette(palette);
}

void TFont::Assign(const TFont& Source) {
    Put(Source.Get());
    // Going through SetColor rather than copying the field also updates the palette of a bound
    // widget.
    SetColor(Source.Color());
    FCharSet = Source.FCharSet;
}

void UseDesktopFontForWindowsFaces() {
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Qt uses a substitution only when the named face is not installed.
    for (const char* face : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        QFont::insertSubstitution(QString::fromLatin1(face), desktop);
}
