// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/MachineReading.h"

#include "platform/os/Processors.h"

#include <algorithm>

TMachineSampler::TMachineSampler(QString ProcStat, QString SysfsRoot)
    : FProcStat(std::move(ProcStat)), FSensors(std::move(SysfsRoot)) {}

// A CPU's own core sensor where the driver has one per core, else the hottest processor sensor.
std::optional<double> TMachineSampler::CelsiusOf(int Cpu,
                                                 const std::vector<TTemperature>& Readings) {
    if (Readings.empty())
        return std::nullopt;
    // A CPU's package and core are looked up once and then remembered.
    auto place = FPlaces.find(Cpu);
    if (place == FPlaces.end())
        place =
            FPlaces.emplace(Cpu, std::pair(FSensors.PackageOf(Cpu), FSensors.CoreOf(Cpu))).first;
    const auto [package, core] = place->second;
    const QString ownCore = QStringLiteral("Core %1").arg(core);
    for (const TTemperature& reading : Readings)
        if (core >= 0 && reading.Label == ownCore && reading.Package == package)
            return reading.Celsius;
    return std::max_element(Readings.begin(), Readings.end(),
                            [](const auto& a, const auto& b) { return a.Celsius < b.Celsius; })
        ->Celsius;
}

// Busy time is the difference between two samples, so the first sample has none, nor has a CPU
// that the last one did not list.
TMachineReading TMachineSampler::Sample() {
    TMachineReading machine;
    const std::vector<TTemperature> temperatures =
        FProcStatOnly ? std::vector<TTemperature>() : FSensors.Temperatures();
    if (!temperatures.empty())
        machine.Hottest =
            *std::max_element(temperatures.begin(), temperatures.end(),
                              [](const auto& a, const auto& b) { return a.Celsius < b.Celsius; });

    std::map<int, TCpuTicks> now;
    double sumGHz = 0;
    int clocks = 0;
    for (const TCpuTicks& ticks : CpuTicks::Read(FProcStat)) {
        TCpuReading cpu;
        cpu.Cpu = ticks.Cpu;
        if (const auto last = FLast.find(ticks.Cpu); last != FLast.end())
            cpu.BusyPercent = CpuTicks::BusyPercent(last->second, ticks);
        if (!FProcStatOnly)
            cpu.GHz = FSensors.FrequencyGHz(ticks.Cpu);
        if (cpu.GHz) {
            sumGHz += *cpu.GHz;
            ++clocks;
        }
        cpu.Celsius = CelsiusOf(ticks.Cpu, temperatures);
        machine.Cpus.push_back(cpu);
        now[ticks.Cpu] = ticks;
    }
    // Only CPUs that gave a clock count: 3.0 and 4.0 GHz beside a silent third average 3.5.
    if (clocks > 0)
        machine.AverageGHz = sumGHz / clocks;
    // Replaced as a whole, so a CPU that has gone leaves no old ticks behind.
    FLast = std::move(now);
    // Decided by the first sample alone: if it finds neither a temperature nor a clock, later ones
    // no longer ask the sensors. A sensor that falls silent later does not switch them off.
    FProcStatOnly = FProcStatOnly || (FFirst && temperatures.empty() && clocks == 0);
    FFirst = false;
    return machine;
}

TCpuReading CpuReading(const TMachineReading& Reading, int Core) {
    const int id = Processors::CpuOfCore(Core);
    TCpuReading found;
    for (const TCpuReading& cpu : Reading.Cpus)
        if (id >= 0 && cpu.Cpu == id)
            found = cpu;
    // A core without a reading of its own still gets the hottest temperature; its other values
    // keep their defaults.
    if (!found.Celsius && Reading.Hottest)
        found.Celsius = Reading.Hottest->Celsius;
    return found;
}
