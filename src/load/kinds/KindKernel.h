#pragma once

#include "load/kinds/LoadKind.h"

#include <cstdint>
#include <span>

// How a chain kind computes its blocks. A block runs independent chains from its seed for a
// fixed number of steps and folds their final state, every lane of every chain, into one word;
// the program compares that word with a pinned constant or with the result two processors agreed
// on. The tests recompute the constants with a portable scalar reference; the benchmark sets the
// kernel's rate beside the machine's ceiling.
struct TKindKernel {
    TLoadKindId Id;
    int Words;          // the state a block ends with: one 64-bit word per lane of each chain
    int Lanes;          // words a chain holds side by side; a matrix tile's row
    double WorkPerStep; // floating-point operations, or integer operations, per word and step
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

// Every checked kind of this architecture, in menu order.
std::span<const TKindKernel> KindKernels();
const TKindKernel* FindKindKernel(TLoadKindId Id);

// Order-dependent, so that two swapped lanes count as wrong too.
std::uint64_t FoldState(std::span<const std::uint64_t> State);

// A whole block of `Seed`, folded: by the kernel, or by its scalar reference.
TBlockResult KernelBlock(const TKindKernel& Kernel, std::uint64_t Seed);
TBlockResult ReferenceBlock(const TKindKernel& Kernel, std::uint64_t Seed);
