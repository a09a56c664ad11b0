// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>
#include <optional>

// Colours as the settings store them: 0x00BBGGRR for a plain colour, 0xFF0000nn for system
// colour nn, and the two special values clNone and clDefault.
using TColor = quint32;

constexpr TColor clBlack = 0x00000000, clMaroon = 0x00000080, clGreen = 0x00008000,
                 clOlive = 0x00008080, clNavy = 0x00800000, clPurple = 0x00800080,
                 clTeal = 0x00808000, clGray = 0x00808080, clSilver = 0x00C0C0C0,
                 clRed = 0x000000FF, clLime = 0x0000FF00, clYellow = 0x0000FFFF,
                 clBlue = 0x00FF0000, clFuchsia = 0x00FF00FF, clAqua = 0x00FFFF00,
                 clWhite = 0x00FFFFFF, clMoneyGreen = 0x00C0DCC0, clSkyBlue = 0x00F0CAA6,
                 clCream = 0x00F0FBFF, clMedGray = 0x00A4A0A0;
constexpr TColor clScrollBar = 0xFF000000, clBackground = 0xFF000001, clActiveCaption = 0xFF000002,
                 clInactiveCaption = 0xFF000003, clMenu = 0xFF000004, clWindow = 0xFF000005,
                 clWindowFrame = 0xFF000006, clMenuText = 0xFF000007, clWindowText = 0xFF000008,
                 clCaptionText = 0xFF000009, clActiveBorder = 0xFF00000A,
                 clInactiveBorder = 0xFF00000B, clAppWorkSpace = 0xFF00000C,
                 clHighlight = 0xFF00000D, clHighlightText = 0xFF00000E, clBtnFace = 0xFF00000F,
                 clBtnShadow = 0xFF000010, clGrayText = 0xFF000011, clBtnText = 0xFF000012,
                 clInactiveCaptionText = 0xFF000013, clBtnHighlight = 0xFF000014,
                 cl3DDkShadow = 0xFF000015, cl3DLight = 0xFF000016, clInfoText = 0xFF000017,
                 clInfoBk = 0xFF000018, clHotLight = 0xFF00001A,
                 clGradientActiveCaption = 0xFF00001B, clGradientInactiveCaption = 0xFF00001C,
                 clMenuHighlight = 0xFF00001D, clMenuBar = 0xFF00001E;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// The colour to paint with; system colours come from the application's palette.
QColor ColorToQColor(TColor Color);

// The identifier of a named colour ("clRed"); empty for a colour without a name.
QString ColorToIdent(TColor Color);
// The colour an identifier names, compared without regard to case.
std::optional<TColor> IdentToColor(const QString& Ident);
