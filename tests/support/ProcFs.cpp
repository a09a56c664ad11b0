// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProcFs.h"

#include <fstream>
#include <sstream>
#include <string>

// Reads thread, process and CPU figures from /proc, to be compared before and after some work. A
// figure that is not found keeps its default: a thread that has already ended gives State '?' and
// LastCpu -1, and ThreadCount gives -1.
ThreadSample SampleThread(pid_t tid) {
    ThreadSample sample;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (std::getline(stat, line)) {
        // Fields after the command name, which may hold spaces, start at field 3 (state).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int number = 3; fields >> field; ++number) {
            if (number == 3)
                sample.State = field[0];
            // Fields 14 and 15 are user and system time, added into one sum.
            if (number == 14 || number == 15)
                sample.CpuTicks += std::stoll(field);
            if (number == 39)
                sample.LastCpu = std::stoi(field);
        }
    }
    std::ifstream status(task + "/status");
    // The text searched for fits both the voluntary and the nonvoluntary line, so their counts add
    // up.
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            sample.ContextSwitches += std::stoll(line.substr(line.find(':') + 1));
    return sample;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

std::vector<TCpuTicks> SampleCpus() {
    std::vector<TCpuTicks> cpus;
    for (const TCpuTicks& ticks : CpuTicks::Read()) {
        // With CPUs 0 and 2 listed, the vector grows to 3 entries and entry 1 stays at its
        // default.
        if (cpus.size() <= size_t(ticks.Cpu))
            cpus.resize(size_t(ticks.Cpu) + 1);
        cpus[size_t(ticks.Cpu)] = ticks;
    }
    return cpus;
}

double BusyPercent(const TCpuTicks& before, const TCpuTicks& after) {
    return CpuTicks::BusyPercent(before, after).value_or(0.0);
}
