// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"

#include <array>

// Computes a whole block, by the kernel or its scalar reference, and folds the final state into
// one comparable word.
std::uint64_t FoldState(std::span<const std::uint64_t> State) {
    std::uint64_t folded = 0x243F6A8885A308D3;
    for (const std::uint64_t word : State) {
        // Multiplying by an odd number and the xor-shift below are both bijections, so a single
        // wrong state word always changes the result.
        folded = (folded ^ word) * 0x9E3779B97F4A7C15;
        folded ^= folded >> 29;
    }
    return folded;
}

TBlockResult KernelBlock(const TKindKernel& Kernel, std::uint64_t Seed) {
    // Not initialised: only the first Words entries, which the kernel writes, are read.
    std::array<std::uint64_t, MaxKernelWords> state;
    Kernel.Run(Seed, Kernel.BlockSteps, state.data());
    return FoldState(std::span(state).first(std::size_t(Kernel.Words)));
}

TBlockResult ReferenceBlock(const TKindKernel& Kernel, std::uint64_t Seed) {
    std::array<std::uint64_t, MaxKernelWords> state;
    Kernel.Reference(Seed, Kernel.BlockSteps, state.data());
    return FoldState(std::span(state).first(std::size_t(Kernel.Words)));
}
