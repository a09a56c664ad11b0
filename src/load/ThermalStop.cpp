// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/ThermalStop.h"

#include <QRegularExpression>
#include <cmath>

// Words the message of a thermal stop: ThermalStopReason compares the hottest sensor with the
// limit and has SensorName turn its label into the name shown.
QString SensorName(const TTemperature& Sensor) {
    if (Sensor.Label.startsWith(QStringLiteral("Package id ")))
        return QStringLiteral("CPU package");
    static const QRegularExpression core(QStringLiteral("^Core (\\d+)$"));
    if (const auto match = core.match(Sensor.Label); match.hasMatch())
        return QStringLiteral("CPU core ") + match.captured(1);
    return Sensor.Chip + ' ' + Sensor.Label;
}

std::optional<QString> ThermalStopReason(const TMachineReading& Reading, int Limit) {
    // The unrounded value is compared: with a limit of 80, a reading of 79.6 gives no reason
    // although it rounds to 80, while exactly 80 does.
    if (!Reading.Hottest || Reading.Hottest->Celsius < Limit)
        return std::nullopt;
    return QStringLiteral("Stopped all tests: %1 at %2 °C reached the limit of %3 °C")
        .arg(SensorName(*Reading.Hottest))
        .arg(std::lround(Reading.Hottest->Celsius))
        .arg(Limit);
}
