// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/SplitMix.h"

#include <chrono>
#include <cstdint>
#include <vector>

// Where the load goes next when it hops from core to core, and for how long, drawn from a seed:
// along a circuit that takes every ordered pair of the cores once, so that each core takes the
// load over from every other and hands it to every other; a fresh circuit after each. Spans are
// log-uniform, like the bursts', so that short ones come often and long ones still come.
class THopPattern {
public:
    static constexpr std::chrono::microseconds ShortestSpan{2'000};
    static constexpr std::chrono::microseconds LongestSpan{1'000'000};

    struct THop {
        int Core = 0;
        std::chrono::microseconds Span{0};
    };

    // `Cores` must not be empty; the first of them takes the load first.
    THopPattern(std::vector<int> Cores, std::uint64_t Seed);

    THop Next();

private:
    void DrawCircuit(int From);

    std::vector<int> FCores;
    TSplitMix FRandom;
    std::vector<int> FCircuit; // begins and ends on the same core
    std::size_t FAt = 0;
};
