// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// A CPU's upper frequency limit, scaling_max_freq of its cpufreq policy in sysfs, in kHz. Only
// the upper limit moves, so the lower one the administrator set still holds.
namespace CpuFrequency {

// Why Haldrix cannot step the CPU's limit: no cpufreq, a limit it may not write, a governor
// that does not follow the limit, no range to step through. Empty where it can.
QString Unsettable(int Cpu, const QString& SysfsRoot = QStringLiteral("/sys"));
// The first of the CPUs' reasons.
QString Unsettable(const std::vector<int>& Cpus, const QString& SysfsRoot = QStringLiteral("/sys"));

// The limits a turn steps through, ascending: the highest and lowest the CPU allows within its
// lower limit and its current upper one, and up to three between, the driver's own
// frequencies where it lists them.
std::vector<qint64> Steps(int Cpu, const QString& SysfsRoot = QStringLiteral("/sys"));

// None where it cannot be read.
std::optional<qint64> MaxLimit(int Cpu, const QString& SysfsRoot = QStringLiteral("/sys"));

// Raises Exception with the reason when the kernel refuses the limit or does not take it.
void SetMaxLimit(int Cpu, qint64 KHz, const QString& SysfsRoot = QStringLiteral("/sys"));

// "2.4 GHz", "800 MHz".
QString LimitText(qint64 KHz);

} // namespace CpuFrequency
