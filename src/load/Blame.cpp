// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/Blame.h"

#include "platform/os/Processors.h"

#include <algorithm>

// Answers the CPU's core only if the list holds it; a core of 0 never counts as a match.
int BlamedCore(int Cpu, const std::vector<int>& Loaded) {
    const int core = Processors::CoreOfCpu(Cpu);
    return core != 0 && std::ranges::find(Loaded, core) != Loaded.end() ? core : 0;
}
