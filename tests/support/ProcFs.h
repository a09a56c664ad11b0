// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CpuTicks.h"

#include <sys/types.h>
#include <vector>

// What the kernel says about a thread of this process and about each CPU, read from /proc.
struct ThreadSample {
    long long CpuTicks = 0; // user + system time, in clock ticks
    int LastCpu = -1;       // the CPU the thread last ran on
    long long ContextSwitches = 0;
    char State = '?'; // R running, S sleeping (a parked thread waits in the kernel)
};
ThreadSample SampleThread(pid_t tid);
int ThreadCount(); // threads of this process

std::vector<TCpuTicks> SampleCpus(); // indexed by CPU id; missing CPUs read as zero

double BusyPercent(const TCpuTicks& before, const TCpuTicks& after); // 0 where nothing is known
