// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <thread>
#include <vector>

// Pins the calling thread to one processor.
inline bool PinTo(int Cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Runs `Work(thread)` on one thread pinned to each processor.
inline void OnEveryCpu(const std::vector<int>& Cpus, const std::function<void(std::size_t)>& Work) {
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < Cpus.size(); ++thread)
        threads.emplace_back([&, thread] {
            if (!PinTo(Cpus[thread]))
                std::fprintf(stderr, "cannot pin to CPU %d\n", Cpus[thread]);
            Work(thread);
        });
    for (std::thread& thread : threads)
        thread.join();
}
