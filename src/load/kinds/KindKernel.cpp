#include "load/kinds/KindKernel.h"

#include <algorithm>
#include <array>

const TKindKernel* FindKindKernel(TLoadKindId Id) {
    const auto kernels = KindKernels();
    const auto found = std::ranges::find(kernels, Id, &TKindKernel::Id);
    return found == kernels.end() ? nullptr : &*found;
}

std::uint64_t FoldState(std::span<const std::uint64_t> State) {
    std::uint64_t folded = 0x243F6A8885A308D3;
    for (const std::uint64_t word : State) {
        folded = (folded ^ word) * 0x9E3779B97F4A7C15;
        folded ^= folded >> 29;
    }
    return folded;
}

bool CheckBlock(const TKindKernel& Kernel, std::uint32_t Block, bool Corrupt) {
    const std::uint32_t seed = Block % Kernel.Pinned.size();
    std::array<std::uint64_t, MaxKernelWords> state;
    Kernel.Run(seed, Kernel.BlockSteps, state.data());
    std::uint64_t result = FoldState(std::span(state).first(std::size_t(Kernel.Words)));
    if (Corrupt)
        result ^= 1;
    return result == Kernel.Pinned[seed];
}
