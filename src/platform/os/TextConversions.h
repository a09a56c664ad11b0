// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Text forms of numbers and dates as the settings file stores them.

// Decimal with an optional sign, or hexadecimal after "$", "x" or "0x" (any case). Hexadecimal
// covers all 32 bits, so "$FF000008" is the negative number a colour of that value is.
std::optional<qint32> TryStrToInt(const QString& text);

// The shortest general form with up to 15 significant digits, with the user's decimal separator.
QString FloatToStr(double value);
std::optional<double> TryStrToFloat(const QString& text);

// The user's short date format, its year always in four digits.
QString DateToStr(const QDate& date);
std::optional<QDate> TryStrToDate(const QString& text);
