/*
 * Converts a TColor to a QColor: clNone becomes transparent, system colours come from the
 * application's palette, and the rest is unpacked byte by byte. The palette is read on each call,
 * so a stored result does not follow a later palette change.
 */
#include "platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QPalette::ColorRole RoleOfSystemColor(quint32 number) {
    switch (number) {
    case 0x05:
        return QPalette::Base;
    case 0x0D:
        return QPalette::Highlight;
    case 0x0E:
        return QPalette::HighlightedText;
    case 0x0F:
    case 0x04:
    case 0x1E:
        return QPalette::Button;
    case 0x10:
        return QPalette::Mid;
    case 0x11:
        return QPalette::PlaceholderText;
    case 0x12:
        return QPalette::ButtonText;
    case 0x14:
    case 0x16:
        return QPalette::Light;
    case 0x15:
        return QPalette::Shadow;
    case 0x17:
        return QPalette::ToolTipText;
    case 0x18:
        return QPalette::ToolTipBase;
    case 0x1A:
        return QPalette::Link;
    case 0x01:
    case 0x0C:
        return QPalette::Window;
    default:
        return QPalette::WindowText;
    }
}

} // namespace

QColor ColorToQColor(TColor Color) {
    if (Color == clNone)
        return Qt::transparent;
    // A top byte of 0xFF marks a system colour whose number is the low byte: 0xFF00000D gives
    // Highlight.
    if ((Color & 0xFF000000) == 0xFF000000 || Color == clDefault)
        return QGuiApplication::palette().color(RoleOfSystemColor(Color & 0xFF));
    // Red is the lowest byte: 0x000058DF gives red 223, green 88, blue 0.
    return QColor(int(Color & 0xFF), int(Color >> 8 & 0xFF), int(Color >> 16 & 0xFF));
}
