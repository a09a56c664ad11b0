// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"

#include <array>
#include <gtest/gtest.h>
#include <random>

namespace {

using TState = std::array<std::uint64_t, MaxKernelWords>;

// Compares a run in two parts with one run of the same length, then flips one bit in each word of
// a saved state to show that Resume carries the word into its result.
TEST(KernelResume, RunThenResumeIsOneRunAndReadsEveryWordOfTheState) {
    // Drawn afresh each time and put in the trace, so that a failure can be repeated.
    const std::uint64_t seed = std::mt19937_64(std::random_device()())();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Each pair adds up to 300. The pairs with 0 check that Run with no steps leaves a state to
    // start from, and that Resume with none changes nothing.
    const struct {
        std::uint32_t first, then;
    } splits[] = {{0, 300}, {1, 299}, {173, 127}, {299, 1}, {300, 0}};
    for (const TLoadKind& kind : LoadKinds()) {
        const TKindKernel* found = kind.Kernel;
        if (found == nullptr || found->Resume == nullptr || !KindSupport(kind).Supported)
            continue;
        const TKindKernel& kernel = *found;
        SCOPED_TRACE(kind.Key);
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
        // Resume works on the state in place, so each trial needs its own copy.
        TState clean = before;
        kernel.Resume(seed, 100, clean.data());
        const std::uint64_t cleanFold = FoldState(std::span(clean).first(words));
        for (std::size_t word = 0; word < words; ++word) {
            // Far above the lowest bits, which a floating-point step may round away where a
            // lane enters the next binade.
            const int bit = 20 + int(word % 32);
            // Word 0 gets bit 20, word 31 bit 51, and word 32 starts at bit 20 again.
            TState flipped = before;
            flipped[word] ^= std::uint64_t(1) << bit;
            kernel.Resume(seed, 100, flipped.data());
            EXPECT_NE(FoldState(std::span(flipped).first(words)), cleanFold)
                << "word " << word << " bit " << bit;
        }
    }
}

} // namespace
