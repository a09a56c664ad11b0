// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The floating-point kinds run chains of x <- x * A + B, one per vector register, every lane on
// its own. A is slightly above 1, so each lane moves steadily away from the map's fixed point
// (below zero) and never settles, yet stays within one binade over a block: nothing overflows,
// and a wrong bit at any step is carried, enlarged, to the block's end.
namespace FpChains {

constexpr int MaxLanes = 8;
constexpr int MaxWords = 256;

struct TStart {
    alignas(64) double X[MaxWords]; // chain by chain, lane by lane
    alignas(64) double A[MaxLanes];
    alignas(64) double B[MaxLanes];
};

TStart Start(std::uint64_t Seed, int Chains, int Lanes);

// A kernel's own loop: takes the chains in `State` `Steps` steps on, with the seed's multiplier
// and addend in `Start`.
using TAdvance = void (*)(const TStart& Start, std::uint32_t Steps, std::uint64_t* State);
// What every kernel's Run and Resume do around its loop: Run starts the chains from the seed,
// Resume goes on from the chains in `State`, as Run leaves them.
void Run(TAdvance Advance, int Chains, int Lanes, std::uint64_t Seed, std::uint32_t Steps,
         std::uint64_t* State);
void Resume(TAdvance Advance, int Chains, int Lanes, std::uint64_t Seed, std::uint32_t Steps,
            std::uint64_t* State);

// Lane by lane in plain scalar code, for the tests: the state that the kernels must reach, as
// bit patterns in the kernels' order. Fused rounds A * x + B once, as an FMA does; unfused
// rounds the product, then the sum.
void FusedReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                    std::uint64_t* State);
void UnfusedReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                      std::uint64_t* State);
// x <- x + x * (A - 1), rounded once: the form whose sum overwrites the chain's own register,
// as the fused multiply-add of arm64 does; A - 1 is exact.
void GrowthReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                     std::uint64_t* State);

} // namespace FpChains
