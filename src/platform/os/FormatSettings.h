// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

// The user's number and date conventions that text conversions follow. The program takes them
// from the system locale; tests replace them to play another locale.
struct TFormatSettings {
    QString DecimalSeparator;
    QString ShortDateFormat;

    static TFormatSettings FromLocale(const QLocale& locale);
};

const TFormatSettings& FormatSettings();
// Installs `settings` and returns the ones it replaces.
TFormatSettings SetFormatSettings(TFormatSettings settings);
