// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// How readings read in the window and the log: "71 °C", "4.20 GHz", and "n/a" where the
// machine does not tell.
QString DegreesText(std::optional<double> Celsius);
QString ClockText(std::optional<double> GHz);
// Both in a line of text, where a bare "n/a" would not say what is unknown: "71 °C, 4.20 GHz",
// "temperature n/a, clock n/a".
QString ReadingsText(std::optional<double> Celsius, std::optional<double> GHz);
