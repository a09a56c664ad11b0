// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/ReadingText.h"

#include <cmath>

// Formats optional readings as text, with degrees rounded to whole numbers and clocks to two
// decimals.
QString DegreesText(std::optional<double> Celsius) {
    // lround takes halves away from zero: 70.5 becomes 71 °C.
    return Celsius ? QStringLiteral("%1 °C").arg(std::lround(*Celsius)) : QStringLiteral("n/a");
}

QString ClockText(std::optional<double> GHz) {
    return GHz ? QStringLiteral("%1 GHz").arg(*GHz, 0, 'f', 2) : QStringLiteral("n/a");
}

QString ReadingsText(std::optional<double> Celsius, std::optional<double> GHz) {
    // The single formatters are called only with a value present, so their own n/a never appears
    // here.
    return QStringLiteral("%1, %2").arg(Celsius ? DegreesText(Celsius)
                                                : QStringLiteral("temperature n/a"),
                                        GHz ? ClockText(GHz) : QStringLiteral("clock n/a"));
}
