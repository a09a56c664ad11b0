// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CpuTicks.h"
#include "platform/os/Sensors.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

// What one CPU did over the last interval; nothing where the machine does not tell.
struct TCpuReading {
    int Cpu = -1;
    std::optional<double> BusyPercent;
    std::optional<double> GHz;
    std::optional<double> Celsius;
};

struct TMachineReading {
    std::vector<TCpuReading> Cpus; // every online CPU, in the kernel's order
    std::optional<TTemperature> Hottest;
    std::optional<double> AverageGHz;
};

// The reading of a core's CPU, the hottest sensor standing in where that CPU has no temperature
// of its own.
TCpuReading CpuReading(const TMachineReading& Reading, int Core);

// Reads the whole machine each time it is asked; busy shares cover the time since the last ask.
class TMachineSampler {
public:
    explicit TMachineSampler(QString ProcStat = QStringLiteral("/proc/stat"),
                             QString SysfsRoot = QStringLiteral("/sys"));
    TMachineReading Sample();
    // The first reading found neither a temperature nor a clock: every later one reads
    // /proc/stat alone, which is cheap and never hangs, so any thread may take it.
    bool ProcStatOnly() const { return FProcStatOnly; }

private:
    std::optional<double> CelsiusOf(int Cpu, const std::vector<TTemperature>& Readings);

    QString FProcStat;
    bool FFirst = true;
    bool FProcStatOnly = false;
    TSensors FSensors;
    std::map<int, TCpuTicks> FLast;
    std::map<int, std::pair<int, int>> FPlaces; // CPU -> package, core; read once per CPU
};
