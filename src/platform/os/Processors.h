// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CoreMask.h"

#include <optional>
#include <pthread.h>
#include <vector>

// The logical processors the process may run on. Processor i is the i-th CPU of the process's
// affinity set in ascending id order, which stays right in containers and with offline CPUs.
namespace Processors {

// Asked of the system on every call.
int Count();
std::vector<int> CpuIds();

// The CPU id of core `Core` (processor Core - 1), -1 where the machine has no such core; and the
// core of a CPU id, 0 where the process may not run on it.
int CpuOfCore(int Core);
int CoreOfCpu(int Cpu);

// Pins `thread` to the processors whose bits are set; false when the system refuses.
bool SetThreadAffinityMask(pthread_t thread, const TCoreMask& mask);

// Replaces the machine's processor set, so that tests can play machines of any size.
void OverrideForTesting(std::optional<std::vector<int>> cpuIds);

} // namespace Processors
