// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>
#include <span>

// How a chain kind computes its blocks. A block runs independent chains from its seed for a
// fixed number of steps and folds their final state, every lane of every chain, into one word;
// the program compares that word with a pinned constant or with the result two processors agreed
// on. The tests recompute the constants with a portable scalar reference; the benchmark sets the
// kernel's rate beside the machine's ceiling.
struct TKindKernel {
    int Words;          // the state a block ends with: one 64-bit word per lane of each chain
    int Lanes;          // words a chain holds side by side; a matrix tile's row
    double WorkPerStep; // operations per word and step, of the kind Unit names
    const char* Unit;   // "FLOP" or "op", for integer operations
    std::uint32_t BlockSteps;
    std::span<const std::uint64_t> Pinned; // the folded result of a whole block, one per seed
    void (*Run)(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
    // Goes on `Steps` steps from the state Run left, so that a test can change it between; null
    // where a block does not split.
    void (*Resume)(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
    void (*Reference)(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
    // The same instructions with nothing else around them; answers the work it did.
    double (*Ceiling)(std::uint32_t Steps);
};

constexpr int MaxKernelWords = 256;

// Order-dependent, so that two swapped lanes count as wrong too.
std::uint64_t FoldState(std::span<const std::uint64_t> State);

// A whole block of `Seed`, folded: by the kernel, or by its scalar reference.
TBlockResult KernelBlock(const TKindKernel& Kernel, std::uint64_t Seed);
TBlockResult ReferenceBlock(const TKindKernel& Kernel, std::uint64_t Seed);

// The descriptor of a kind of the project's own code, whose blocks are its kernel's.
template <class Kind, const TKindKernel& Kernel>
constexpr TLoadKind OwnCodeKind(const char* Caption, const char* Name) {
    return {.Id = Kind::Id,
            .Key = Kind::Key,
            .Caption = Caption,
            .Name = Name,
            .Support = Kind::Support,
            .Compute = [](std::uint64_t Seed) { return KernelBlock(Kernel, Seed); },
            .Pinned = Kernel.Pinned,
            .Reference = [](std::uint64_t Seed) { return ReferenceBlock(Kernel, Seed); },
            .Kernel = &Kernel};
}
