// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Processors.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <unistd.h>

namespace Processors {
namespace {

std::optional<std::vector<int>>& Override() {
    static std::optional<std::vector<int>> cpuIds;
    return cpuIds;
}

// The CPU set grows until the kernel's mask fits: machines with thousands of CPUs exist.
std::vector<int> SystemCpuIds() {
    for (int capacity = 1024;; capacity *= 2) {
        cpu_set_t* set = CPU_ALLOC(capacity);
        const size_t size = CPU_ALLOC_SIZE(capacity);
        CPU_ZERO_S(size, set);
        // The process id names the main thread, so pinning another thread does not shrink the
        // list.
        if (sched_getaffinity(getpid(), size, set) == 0) {
            std::vector<int> ids;
            for (int cpu = 0; cpu < capacity; ++cpu)
                if (CPU_ISSET_S(cpu, size, set))
                    ids.push_back(cpu);
            CPU_FREE(set);
            return ids;
        }
        CPU_FREE(set);
        // EINVAL asks for a larger mask; another error, or failure at 1 << 20, gives an empty
        // list.
        if (errno != EINVAL || capacity >= (1 << 20))
            return {};
    }
}

} // namespace

std::vector<int> CpuIds() {
    return Override() ? *Override() : SystemCpuIds();
}

int Count() {
    return int(CpuIds().size());
}

int CpuOfCore(int Core) {
    const std::vector<int> ids = CpuIds();
    return Core >= 1 && size_t(Core) <= ids.size() ? ids[size_t(Core - 1)] : -1;
}

int CoreOfCpu(int Cpu) {
    const std::vector<int> ids = CpuIds();
    const auto at = std::ranges::find(ids, Cpu);
    return at == ids.end() ? 0 : int(at - ids.begin()) + 1;
}

bool SetThreadAffinityMask(pthread_t thread, const TCoreMask& mask) {
    const std::vector<int> ids = CpuIds();
    std::vector<int> chosen;
    for (size_t i = 0; i < ids.size(); ++i)
        if (mask.TestBit(int(i)))
            chosen.push_back(ids[i]);
    if (chosen.empty())
        return false;

    // With ids 2, 5, 7 and mask bits 0 and 2, CPUs 2 and 7 are chosen and the set needs room for
    // 8.
    const int capacity = *std::max_element(chosen.begin(), chosen.end()) + 1;
    cpu_set_t* set = CPU_ALLOC(capacity);
    const size_t size = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(size, set);
    for (int cpu : chosen)
        CPU_SET_S(cpu, size, set);
    const bool pinned = pthread_setaffinity_np(thread, size, set) == 0;
    CPU_FREE(set);
    return pinned;
}

// Passing nullopt returns to the system's list; an empty vector means no CPUs.
void OverrideForTesting(std::optional<std::vector<int>> cpuIds) {
    Override() = std::move(cpuIds);
}

} // namespace Processors
