// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

// Where one CPU sits: its package, its physical core and its thread within that core.
struct TCpuPlace {
    int Cpu = -1;
    int Package = -1;          // physical_package_id; -1 where unknown
    int CoreId = -1;           // core_id, unique only within its package; -1 where unknown
    std::vector<int> Siblings; // the CPUs of its physical core, ascending, itself among them
    int PhysicalCore = 0;      // 1-based, in order of first appearance by ascending CPU id
    int Thread = 1;            // 1-based, by ascending CPU id among its siblings
    // False when the kernel did not list its siblings: the CPU is then taken as a physical core
    // of its own, whatever it shares in truth.
    bool Known = false;
};

// The places of the given CPUs as sysfs tells them. Physical cores are numbered over the CPUs
// given only, so the numbers are the ones a user sees next to the processor set.
class TCpuTopology {
public:
    explicit TCpuTopology(const std::vector<int>& CpuIds,
                          const QString& SysfsRoot = QStringLiteral("/sys"));

    // One per CPU given, in ascending CPU id order.
    const std::vector<TCpuPlace>& Places() const { return FPlaces; }
    // Nothing when the CPU was not given.
    const TCpuPlace* Find(int Cpu) const;
    // The CPUs given, a group per physical core in its number's order, threads ascending.
    std::vector<std::vector<int>> ByPhysicalCore() const;

private:
    std::vector<TCpuPlace> FPlaces;
};

// "physical core 2, thread 2"; "physical core 5, thread 1, topology unknown".
QString PhysicalCoreText(const TCpuPlace& Place);

namespace CpuTopology {
// A kernel CPU list such as "0-3,8,10-11", ascending; empty when it is not one.
std::vector<int> ParseList(QStringView Text);
} // namespace CpuTopology
