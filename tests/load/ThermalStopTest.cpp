// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/ThermalStop.h"

#include <gtest/gtest.h>

namespace {

// Only the hottest sensor is filled in; the rest of the reading keeps its defaults.
TMachineReading HottestAt(const QString& Chip, const QString& Label, double Celsius) {
    TMachineReading reading;
    reading.Hottest = TTemperature{Chip, Label, Celsius, 0};
    return reading;
}

TEST(ThermalStop, StopsFromTheLimitOnAndNamesTheSensor) {
    struct Case {
        TMachineReading reading;
        int limit;
        std::optional<QString> reason;
    };
    // The limit itself already stops: 95.0 at 95 does, 94.9 does not, although it would round to
    // 95. The text shows whole degrees, 96.2 as 96. The coretemp labels are reworded, while the
    // k10temp case keeps chip and label as they are.
    const Case cases[] = {
        {HottestAt("coretemp", "Package id 0", 96.2), 95,
         "Stopped all tests: CPU package at 96 °C reached the limit of 95 °C"},
        {HottestAt("coretemp", "Core 3", 95.0), 95,
         "Stopped all tests: CPU core 3 at 95 °C reached the limit of 95 °C"},
        {HottestAt("k10temp", "Tctl", 101.0), 90,
         "Stopped all tests: k10temp Tctl at 101 °C reached the limit of 90 °C"},
        {HottestAt("coretemp", "Package id 0", 94.9), 95, std::nullopt},
        {TMachineReading{}, 40, std::nullopt}, // no sensor: nothing to stop on
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThermalStopReason(c.reading, c.limit), c.reason) << c.limit;
}

} // namespace
