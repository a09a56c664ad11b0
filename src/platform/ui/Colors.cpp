// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// In the platform's order: where two names share a value, the first one wins.
constexpr struct {
    // Both lookups below read this one table, so an identifier that ColorToIdent returns is read
    // back by IdentToColor as the same colour.
    TColor Color;
    const char* Ident;
} NamedColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Maps the low byte of a system colour to the nearest palette role. Several numbers share a role,
// so different system colours can paint alike: clBtnFace, clMenu and clMenuBar all give Button.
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
        // Also taken by numbers without a case of their own, such as 0x08 of clWindowText and the
        // zero low byte of clDefault.
        return QPalette::WindowText;
    }
}

} // namespace

QColor ColorToQColor(TColor Color) {
    // Must come before the plain colours: the low three bytes of clNone are all 0xFF and would
    // paint as white.
    if (Color == clNone)
        return Qt::transparent;
    // A top byte of 0xFF marks a system colour. clDefault lacks it and needs its own test, or it
    // would paint as black.
    if ((Color & 0xFF000000) == 0xFF000000 || Color == clDefault)
        return QGuiApplication::palette().color(RoleOfSystemColor(Color & 0xFF));
    // Red is the lowest byte, the reverse of the usual RGB order: clSkyBlue, 0x00F0CAA6, gives red
    // 0xA6, green 0xCA and blue 0xF0.
    return QColor(int(Color & 0xFF), int(Color >> 8 & 0xFF), int(Color >> 16 & 0xFF));
}

QString ColorToIdent(TColor Color) {
    // The whole value is compared, top byte included, so a system colour is never named after a
    // plain colour that it happens to look like.
    for (const auto& named : NamedColors)
        if (named.Color == Color)
            return QLatin1String(named.Ident);
    return {};
}

std::optional<TColor> IdentToColor(const QString& Ident) {
    for (const auto& named : NamedColors)
        if (Ident.compare(QLatin1String(named.Ident), Qt::CaseInsensitive) == 0)
            return named.Color;
    // An unknown name cannot be told by a zero, because zero is clBlack.
    return std::nullopt;
}
