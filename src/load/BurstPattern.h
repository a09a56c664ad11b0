// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/SplitMix.h"

#include <chrono>
#include <cstdint>

// Steady: a loaded core computes without a pause. Bursts: it alternates load and rest spans
// drawn from a seed, through its clock and voltage states again and again. Hops: the load moves
// from one loaded core to another, as HopPattern.h draws it.
enum class TLoadPattern { Steady, Bursts, Hops };

// One load span of a core followed by its rest.
struct TBurst {
    std::chrono::microseconds Load{0};
    std::chrono::microseconds Rest{0};
};

// Load and rest spans drawn from a seed, the same sequence for the same seed everywhere. Spans
// are log-uniform: short ones come often, so a core goes through many load changes, while long
// ones still come.
class TBurstPattern {
public:
    static constexpr std::chrono::microseconds ShortestLoad{5'000};
    static constexpr std::chrono::microseconds LongestLoad{2'000'000};
    static constexpr std::chrono::microseconds ShortestRest{1'000};
    static constexpr std::chrono::microseconds LongestRest{1'000'000};

    explicit TBurstPattern(std::uint64_t Seed) : FRandom(Seed) {}

    TBurst Next();

private:
    std::chrono::microseconds Span(std::chrono::microseconds Shortest,
                                   std::chrono::microseconds Longest);

    TSplitMix FRandom;
};
