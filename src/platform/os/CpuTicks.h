// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The time one CPU has spent, in clock ticks, as the kernel counts it in /proc/stat.
struct TCpuTicks {
    int Cpu = -1;           // the kernel's CPU id
    std::uint64_t Busy = 0; // every state but idle and iowait
    std::uint64_t Total = 0;
};

namespace CpuTicks {

// One entry per online CPU, in the file's order; empty when the file cannot be read.
std::vector<TCpuTicks> Read(const QString& ProcStat = QStringLiteral("/proc/stat"));
std::vector<TCpuTicks> Parse(std::string_view Text);

// The busy share in percent between two readings of one CPU. Nothing when no tick passed or a
// counter went backwards, as it does when a CPU goes offline and comes back.
std::optional<double> BusyPercent(const TCpuTicks& Before, const TCpuTicks& After);

} // namespace CpuTicks
