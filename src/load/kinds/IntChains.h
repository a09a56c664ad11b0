// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>

// The integer kind: independent chains of multiply, rotate, xor with a word of a 16 KiB table
// (it stays in the core's L1) picked by the chain's own top bits, and add. Plain C++: every
// 64-bit processor has these instructions, so the rotation always has a kind to run.
struct TIntKind {
    static constexpr TLoadKindId Id{1};
    static constexpr const char* Key = "int";
    static constexpr auto Support = RunsEverywhere;
    static const TLoadKind Descriptor;
};

namespace IntChains {

constexpr int Chains = 12;
constexpr int Words = Chains;
// Multiply, rotate, shift (the table index), xor, add.
constexpr double OperationsPerStep = 5;
// About 5 ms on a 4 GHz core; each seed's folded result after a whole block, from the reference
// (the tests recompute them).
constexpr std::uint32_t BlockSteps = 3 << 19;
inline constexpr std::uint64_t Pinned[] = {
    0x815f8662498e7756, 0xed2340d818aadf48, 0x49c2bd5d9e3a36cb, 0xa7c3deaade8a497b,
    0x3439ee2799f99df8, 0x2b3b129bb2d284d1, 0xffa47bfe8c94f9a6, 0x9d268e3c8eead606};

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
// Continues `Steps` steps from the chains in `State`, as Run leaves them; the seed gives the table.
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
// Chain after chain, for the tests.
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
// The same operations without the table; answers the operations done.
double Ceiling(std::uint32_t Steps);

} // namespace IntChains
