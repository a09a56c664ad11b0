#include "load/kinds/IntChains.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#if defined(__x86_64__)
#include "load/kinds/x86_64/X86Kernels.h"
#elif defined(__aarch64__)
#include "load/kinds/aarch64/NeonKernel.h"
#endif

#include <array>
#include <gtest/gtest.h>
#include <random>

namespace {

using TKernelFunction = void (*)(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
using TState = std::array<std::uint64_t, MaxKernelWords>;

const struct {
    const char* Key;
    TKernelFunction Run;
    TKernelFunction Resume;
    int Words;
} Kernels[] = {
    {"int", IntChains::Run, IntChains::Resume, IntChains::Words},
#if defined(__x86_64__)
    {"sse2", Sse2Kernel::Run, Sse2Kernel::Resume, Sse2Kernel::Words},
    {"avx2", Avx2Kernel::Run, Avx2Kernel::Resume, Avx2Kernel::Words},
    {"avx512", Avx512Kernel::Run, Avx512Kernel::Resume, Avx512Kernel::Words},
#elif defined(__aarch64__)
    {"neon", NeonKernel::Run, NeonKernel::Resume, NeonKernel::Words},
#endif
};

TEST(KernelResume, RunThenResumeIsOneRunAndReadsEveryWordOfTheState) {
    const std::uint64_t seed = std::mt19937_64(std::random_device()())();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const struct {
        std::uint32_t first, then;
    } splits[] = {{0, 300}, {1, 299}, {173, 127}, {299, 1}, {300, 0}};
    for (const auto& kernel : Kernels) {
        SCOPED_TRACE(kernel.Key);
        const TKindSupport support = KindSupport(*FindLoadKind(kernel.Key));
        if (!support.Supported)
            continue;
        const auto words = std::size_t(kernel.Words);
        for (const auto& split : splits) {
            TState whole{}, resumed{};
            kernel.Run(seed, split.first + split.then, whole.data());
            kernel.Run(seed, split.first, resumed.data());
            kernel.Resume(seed, split.then, resumed.data());
            for (std::size_t word = 0; word < words; ++word)
                ASSERT_EQ(resumed[word], whole[word])
                    << split.first << " + " << split.then << " steps, word " << word;
        }
        TState before{};
        kernel.Run(seed, 100, before.data());
        TState clean = before;
        kernel.Resume(seed, 100, clean.data());
        const std::uint64_t cleanFold = FoldState(std::span(clean).first(words));
        for (std::size_t word = 0; word < words; ++word) {
            // Far above the lowest bits, which a floating-point step may round away where a
            // lane enters the next binade.
            const int bit = 20 + int(word % 32);
            TState flipped = before;
            flipped[word] ^= std::uint64_t(1) << bit;
            kernel.Resume(seed, 100, flipped.data());
            EXPECT_NE(FoldState(std::span(flipped).first(words)), cleanFold)
                << "word " << word << " bit " << bit;
        }
    }
}

} // namespace
