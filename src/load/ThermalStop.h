// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"

#include <QString>
#include <optional>

// What the thermal stop tells the user when the hottest processor sensor has reached `Limit`
// degrees; nothing below it or without a sensor.
std::optional<QString> ThermalStopReason(const TMachineReading& Reading, int Limit);

// A sensor as a user names it: "CPU package", "CPU core 3", else the driver and its label.
QString SensorName(const TTemperature& Sensor);
