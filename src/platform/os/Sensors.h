// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// One processor temperature as a hardware-monitor driver reports it.
struct TTemperature {
    QString Chip;  // the driver's name: "coretemp", "k10temp" ...
    QString Label; // "Package id 0", "Core 3", "Tctl"; "temp1" where the driver gives none
    double Celsius = 0;
    int Package = -1; // coretemp's "Package id" of the chip; -1 where unknown
};

// Processor temperatures and clocks from sysfs. A machine that tells nothing (a virtual machine,
// say) gives no readings; missing files, zero and absurd values never count as readings.
class TSensors {
public:
    explicit TSensors(QString SysfsRoot = QStringLiteral("/sys"));

    std::vector<TTemperature> Temperatures();
    // The CPU's current clock; nothing when the machine does not tell.
    std::optional<double> FrequencyGHz(int Cpu);
    // The physical package and core of a CPU, as the topology files give them; -1 when unknown.
    int PackageOf(int Cpu);
    int CoreOf(int Cpu);

    // A file whose read took longer than this is never read again: a hung driver must not hold
    // up every later reading.
    static constexpr std::chrono::milliseconds StallBudget{50};

private:
    std::optional<long long> ReadNumber(const QString& Path);
    QString ReadText(const QString& Path);

    QString FRoot;
    QSet<QString> FStalled;
};
