// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BenchCpus.h"
#include "load/kinds/LoadKind.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

struct TCleanResult {
    int FalseAlarms = 0;
    double BlocksPerSecond = 0;
};

// Clean blocks of `Blocks` fresh seeds, each on two processors, the first one's result standing
// for the golden the program agrees on: a difference, or a block whose own check fails, is a
// false alarm.
inline TCleanResult RunCleanBlocks(const TLoadKind& Kind, int Blocks, const std::vector<int>& Cpus,
                                   std::mt19937_64& Random) {
    std::vector<std::uint64_t> seeds;
    for (int k = 0; k < Blocks; ++k)
        seeds.push_back(Random());
    // Seed k on the k-th processor and the one after it: every processor takes an equal share
    // and each seed's two results come from different processors, where there are two.
    std::vector<TBlockResult> golden(seeds.size()), checked(seeds.size());
    const std::size_t count = Cpus.size();
    const auto since = std::chrono::steady_clock::now();
    OnEveryCpu(Cpus, [&](std::size_t Thread) {
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            if (k % count == Thread)
                golden[k] = Kind.Compute(seeds[k]);
            if ((k + 1) % count == Thread)
                checked[k] = Kind.Compute(seeds[k]);
        }
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    TCleanResult result;
    for (std::size_t k = 0; k < seeds.size(); ++k)
        if (!golden[k] || checked[k] != golden[k])
            ++result.FalseAlarms;
    result.BlocksPerSecond = 2.0 * double(seeds.size()) / seconds;
    return result;
}
