// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/FpChains.h"

#include "load/kinds/SplitMix.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Every lane grows by 2^-25 of itself per step, by less than 10 % over the longest block (3 << 20
// steps), so a lane that starts in [1, 1.5) stays in [1, 2) all block long. Within one binade
// each step is strictly increasing with a slope above 1, so two different states never round to
// the same one: a wrong bit at any step reaches the block's end. A lane that crossed into the
// next binade could merge with its twin where the spacing doubles. The addend only keeps the
// lanes' maps apart.
double Multiplier(int) {
    return 1.0 + std::ldexp(1.0, -25);
}
double Addend(int Lane) {
    return std::ldexp(double(Lane + 1), -44);
}

template <typename Step>
void Reference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes, std::uint64_t* State,
               Step StepOf) {
    const FpChains::TStart start = FpChains::Start(Seed, Chains, Lanes);
    for (int word = 0; word < Chains * Lanes; ++word) {
        const double a = start.A[word % Lanes];
        const double b = start.B[word % Lanes];
        double x = start.X[word];
        for (std::uint32_t step = 0; step < Steps; ++step)
            x = StepOf(x, a, b);
        State[word] = std::bit_cast<std::uint64_t>(x);
    }
}

} // namespace

namespace FpChains {

TStart Start(std::uint64_t Seed, int Chains, int Lanes) {
    TStart start{};
    TSplitMix random(Seed);
    // Uniform in [1, 1.5): room to grow within the binade, every lower mantissa bit in play
    // from the first step.
    for (int word = 0; word < Chains * Lanes; ++word)
        start.X[word] = std::bit_cast<double>(0x3FF0000000000000 | (random.Next() >> 13));
    for (int lane = 0; lane < Lanes; ++lane) {
        start.A[lane] = Multiplier(lane);
        start.B[lane] = Addend(lane);
    }
    return start;
}

void Run(TAdvance Advance, int Chains, int Lanes, std::uint64_t Seed, std::uint32_t Steps,
         std::uint64_t* State) {
    const TStart start = Start(Seed, Chains, Lanes);
    std::memcpy(State, start.X, sizeof(double) * std::size_t(Chains * Lanes));
    Advance(start, Steps, State);
}

void Resume(TAdvance Advance, int Chains, int Lanes, std::uint64_t Seed, std::uint32_t Steps,
            std::uint64_t* State) {
    Advance(Start(Seed, Chains, Lanes), Steps, State);
}

void FusedReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                    std::uint64_t* State) {
    Reference(Seed, Steps, Chains, Lanes, State,
              [](double x, double a, double b) { return std::fma(x, a, b); });
}

void UnfusedReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                      std::uint64_t* State) {
    Reference(Seed, Steps, Chains, Lanes, State, [](double x, double a, double b) {
        const double product = x * a;
        return product + b;
    });
}

void GrowthReference(std::uint64_t Seed, std::uint32_t Steps, int Chains, int Lanes,
                     std::uint64_t* State) {
    Reference(Seed, Steps, Chains, Lanes, State,
              [](double x, double a, double) { return std::fma(x, a - 1.0, x); });
}

} // namespace FpChains
