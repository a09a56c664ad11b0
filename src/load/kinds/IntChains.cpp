// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IntChains.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Steps twelve independent 64-bit chains through a seeded lookup table and leaves their final
// words in the caller's State. Fill derives the table and the starting words from the seed; Run
// stores those starts and advances them, while Resume rebuilds the table and advances what State
// already holds. Reference takes the same steps chain after chain, and Ceiling runs them without
// table loads.
constexpr int TableBits = 11;
constexpr int TableWords = 1 << TableBits;
constexpr std::uint64_t Multiplier = 0xD6E8FEB86659FD93;

// A different increment per chain, so that no two chains run the same sequence; below 2^31, so
// that it fits the add instruction itself and costs no register.
constexpr std::uint64_t Increment(int Chain) {
    return 0x2545F491 + 0x05A5A5A5 * Chain;
}
constexpr int Rotation(int Chain) {
    return 17 + 2 * Chain;
}

struct TStart {
    alignas(64) std::array<std::uint64_t, TableWords> Table;
    std::array<std::uint64_t, IntChains::Chains> H;
};

void Fill(std::uint64_t Seed, TStart& Start) {
    TSplitMix random(Seed);
    // The table is drawn before the chain starts; swapping the two loops would change every
    // result, the pinned ones included.
    for (std::uint64_t& word : Start.Table)
        word = random.Next();
    for (std::uint64_t& h : Start.H)
        h = random.Next();
}

inline std::uint64_t Step(std::uint64_t H, const std::uint64_t* Table, int Chain) {
    // The index comes from H before the multiply: its top 11 bits give 0 to 2047, always inside
    // the table. With H zero, chain 0 becomes Table[0] + 0x2545F491.
    return (std::rotl(H * Multiplier, Rotation(Chain)) ^ Table[H >> (64 - TableBits)]) +
           Increment(Chain);
}

void Advance(const std::uint64_t* Table, std::uint32_t Steps, std::uint64_t* State) {
    std::array<std::uint64_t, IntChains::Chains> h;
    // Works on a local copy, which cannot alias Table, so that the compiler may keep the chains in
    // registers.
    std::copy_n(State, IntChains::Chains, h.begin());
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 16
        for (int chain = 0; chain < IntChains::Chains; ++chain)
            h[std::size_t(chain)] = Step(h[std::size_t(chain)], Table, chain);
    }
    std::ranges::copy(h, State);
}

} // namespace

namespace IntChains {

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    TStart start;
    Fill(Seed, start);
    std::ranges::copy(start.H, State);
    Advance(start.Table.data(), Steps, State);
}

void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    TStart start;
    Fill(Seed, start);
    // No step number enters Step, so Run for 3 steps and Resume for 2 end where Run for 5 does.
    Advance(start.Table.data(), Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    TStart start;
    Fill(Seed, start);
    for (int chain = 0; chain < Chains; ++chain) {
        std::uint64_t h = start.H[std::size_t(chain)];
        for (std::uint32_t step = 0; step < Steps; ++step)
            h = Step(h, start.Table.data(), chain);
        State[chain] = h;
    }
}

double Ceiling(std::uint32_t Steps) {
    std::array<std::uint64_t, Chains> h{};
    for (int chain = 0; chain < Chains; ++chain)
        h[std::size_t(chain)] = Increment(chain);
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 16
        for (int chain = 0; chain < Chains; ++chain) {
            std::uint64_t& x = h[std::size_t(chain)];
            // The shifted top bits stand in for the table word, which keeps the shift and the xor
            // but no load.
            x = (std::rotl(x * Multiplier, Rotation(chain)) ^ (x >> (64 - TableBits))) +
                Increment(chain);
        }
    }
    std::uint64_t sink = 0;
    for (const std::uint64_t x : h)
        sink ^= x;
    // Makes the compiler treat sink as used; otherwise it could drop both loops.
    asm volatile("" : : "r"(sink));
    // Converted to double first, so that no integer product can wrap; 1000 steps give 60000.
    return double(Steps) * Chains * OperationsPerStep;
}

} // namespace IntChains

namespace {

constexpr TKindKernel Kernel = {IntChains::Words,
                                1,
                                IntChains::OperationsPerStep,
                                "op",
                                IntChains::BlockSteps,
                                IntChains::Pinned,
                                IntChains::Run,
                                IntChains::Resume,
                                IntChains::Reference,
                                IntChains::Ceiling};

} // namespace

constinit const TLoadKind TIntKind::Descriptor =
    OwnCodeKind<TIntKind, Kernel>("Integer, checked", "Integer");
