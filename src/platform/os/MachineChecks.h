// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Machine checks the kernel saw on one CPU since the last look.
struct TMachineCheck {
    int Cpu = -1;                  // the kernel's CPU id
    QString Source;                // "MCE", "DFR" (counters of /proc/interrupts), "kernel log"
    std::optional<int> Bank;       // where the kernel log names it
    std::optional<bool> Corrected; // where the kernel log says it
    int Count = 0;
};

// "machine check (bank 3, corrected)", "2 machine checks (MCE)".
QString MachineCheckText(const TMachineCheck& Check);

// One /dev/kmsg record, "prio,seq,usec,flags;message": a machine check when its message is one
// of the kernel's hardware-error lines and names a CPU. Thermal events are none.
std::optional<TMachineCheck> ParseKernelLogRecord(std::string_view Record);

// Watches the kernel's machine-check records while it is started: the per-CPU counters of
// /proc/interrupts and the kernel log /dev/kmsg. Only what happens after Start counts. A source
// that cannot be read gives nothing, and Availability says why.
class TMachineCheckWatch {
public:
    // Root stands for "/": tests give a folder with proc/interrupts and a dev/kmsg file.
    explicit TMachineCheckWatch(QString Root = QString());
    ~TMachineCheckWatch();
    TMachineCheckWatch(const TMachineCheckWatch&) = delete;
    TMachineCheckWatch& operator=(const TMachineCheckWatch&) = delete;

    void Start();
    // What was added since Start or the last Poll; identical kernel-log records are merged.
    std::vector<TMachineCheck> Poll();
    // Closes every source: a stopped watch reads nothing.
    void Stop();

    // Why a source is not watched, found by Start or when the log fails later; empty while both
    // are.
    const QString& Availability() const { return FAvailability; }

private:
    void PollCounters(std::vector<TMachineCheck>& Found);
    void PollLog(std::vector<TMachineCheck>& Found);

    QString FRoot;
    QString FAvailability;
    bool FCountersWatched = false;
    std::map<std::pair<QString, int>, unsigned long long> FCounts; // by (row, CPU)
    int FLog = -1;
    std::string FPartial; // a record whose end has not been read yet
};
