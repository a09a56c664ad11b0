// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IntChains.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MatrixBlock.h"
#include "load/kinds/aarch64/NeonKernel.h"
#include "load/kinds/x86_64/Avx2Kernel.h"
#include "load/kinds/x86_64/Avx512Kernel.h"
#include "load/kinds/x86_64/Sse2Kernel.h"
#include "platform/os/CpuFeatures.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using TState = std::array<std::uint64_t, MaxKernelWords>;

// Only the first Kernel.Words words of the state count. The array is sized for MaxKernelWords, and
// its tail is no part of a smaller kernel's result.
std::uint64_t Folded(const TKindKernel& Kernel, const TState& State) {
    return FoldState(std::span(State).first(std::size_t(Kernel.Words)));
}

TEST(LoadKinds, SpinFirstThenTheCheckedKindsOfThisArchitecture) {
    std::vector<std::string> keys;
    for (const TLoadKind& kind : LoadKinds())
        keys.emplace_back(kind.Key);
    // One menu for x86-64 and one for AArch64. The keys must equal one of them whole, order
    // included, so a kind added, dropped or moved in the table has to be changed here too.
    const std::vector<std::vector<std::string>> menus = {
        {"spin", "int", "sse2", "avx2", "avx512", "matrix", "isa", "cache", "memory", "coherence",
         "fft", "zstd", "crypto", "all"},
        {"spin", "int", "neon", "matrix", "isa", "cache", "memory", "coherence", "fft", "zstd",
         "crypto", "all"}};
    EXPECT_NE(std::ranges::find(menus, keys), menus.end()) << testing::PrintToString(keys);

    const TLoadKind& spin = LoadKinds().front();
    EXPECT_EQ(spin.Id, TSpinKind::Id);
    EXPECT_FALSE(spin.Checked());
    EXPECT_TRUE(KindSupport(spin).Supported);
    for (const TLoadKind& kind : LoadKinds().subspan(1)) {
        EXPECT_TRUE(kind.Checked()) << kind.Key;
        // Addresses are compared, not contents: the lookup must hand back the table's own entry.
        // That also fails if two kinds share a key, since the lookup can return just one of them.
        EXPECT_EQ(FindLoadKind(kind.Key), &kind);
        // The rotation runs other kinds, so the rule below about kernels and details is not asked
        // of it.
        if (kind.Rotates())
            continue;
        // A kind of its own code has a kernel or names the part of its work that a seed ran; a
        // library's says what the library chose.
        EXPECT_NE(kind.Kernel != nullptr || kind.Describe != nullptr, kind.Detail != nullptr)
            << kind.Key;
    }
    EXPECT_TRUE(LoadKinds().back().Rotates()) << "the rotation comes last";
    // Keys match exactly: another case, an empty key and a trailing space each find nothing.
    EXPECT_EQ(FindLoadKind("Spin"), nullptr);
    EXPECT_EQ(FindLoadKind(""), nullptr);
    EXPECT_EQ(FindLoadKind("avx512 "), nullptr);
}

TEST(FoldState, EveryBitOfEveryWordAndTheirOrderCount) {
    // The fixed seed gives the same 240 words in each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> state(240);
    for (std::uint64_t& word : state)
        word = random();
    const std::uint64_t folded = FoldState(state);
    for (std::size_t word = 0; word < state.size(); ++word) {
        for (int bit = 0; bit < 64; ++bit) {
            // One bit is flipped, and flipped back after the check, so each of the 240 * 64 =
            // 15360 states tried differs from the original in a single bit. Without the second
            // flip the changes would pile up.
            state[word] ^= std::uint64_t(1) << bit;
            ASSERT_NE(FoldState(state), folded) << "word " << word << " bit " << bit;
            state[word] ^= std::uint64_t(1) << bit;
        }
    }
    // Flipped bits alone would not prove that order counts: a plain sum of the words changes with
    // each single flip, yet stays the same when two words trade places.
    std::swap(state[10], state[11]);
    EXPECT_NE(FoldState(state), folded);
}

// The parameter is an index into LoadKinds(), and CheckedKindIndexes() chooses which indexes are
// run.
class CheckedKind : public testing::TestWithParam<std::size_t> {
protected:
    const TLoadKind& Kind() const { return LoadKinds()[GetParam()]; }
    // The pointer is followed without a check, which holds because CheckedKindIndexes() lets in
    // only kinds that have a kernel.
    const TKindKernel& Kernel() const { return *Kind().Kernel; }
    // Why this machine cannot run the kind, empty where it can. GTEST_SKIP must be in the test's
    // own body: in a function it called, it would only leave that function.
    std::string Lacking() const {
        const TKindSupport support = KindSupport(Kind());
        // The inner brackets make a std::string first. Key is a plain C string, and two of those
        // cannot be added.
        return support.Supported ? std::string() : Kind().Key + (": " + support.Reason);
    }
};

// The pinned constants are what the scalar reference computes, whatever core runs it: it rounds
// each operation as the kernel does, so the table holds no core's own answer.
TEST_P(CheckedKind, ReferenceGivesThePinnedResult) {
    // The whole block is computed for one seed per kind, picked by the kind's place in the menu:
    // with a table of 8 results, index 9 would check seed 9 % 8 = 1. No support check is needed,
    // as the reference alone runs here and not the kernel.
    const std::uint32_t seed = std::uint32_t(GetParam()) % Kernel().Pinned.size();
    TState state{};
    Kernel().Reference(seed, Kernel().BlockSteps, state.data());
    EXPECT_EQ(Folded(Kernel(), state), Kernel().Pinned[seed]) << "seed " << seed;
}

TEST_P(CheckedKind, KernelFollowsTheReferenceWordForWord) {
    if (const std::string lacking = Lacking(); !lacking.empty())
        GTEST_SKIP() << lacking;
    // A short prefix of the block: a chain kind's first 5000 steps, a few of the matrix kind's
    // heavy ones.
    const std::uint32_t steps = std::min(5000U, Kernel().BlockSteps / 32);
    // Whole states are compared over the short prefix, not folds, so a failure names the seed and
    // the first word that departs from the reference. The pinned results cannot serve here, since
    // they belong to the full block.
    for (std::uint32_t seed = 0; seed < Kernel().Pinned.size(); ++seed) {
        TState kernel{}, reference{};
        Kernel().Run(seed, steps, kernel.data());
        Kernel().Reference(seed, steps, reference.data());
        for (int word = 0; word < Kernel().Words; ++word)
            ASSERT_EQ(kernel[std::size_t(word)], reference[std::size_t(word)])
                << "seed " << seed << " word " << word;
    }
}

TEST_P(CheckedKind, HealthyCoreGivesThePinnedResultForEverySeed) {
    if (const std::string lacking = Lacking(); !lacking.empty())
        GTEST_SKIP() << lacking;
    // Seeds below the table's size are the ones with a pinned result, and the seed is its index. A
    // result without a value equals no pinned one, so a failed computation fails here as well.
    for (std::uint64_t seed = 0; seed < Kind().Pinned.size(); ++seed)
        EXPECT_EQ(Kind().Compute(seed), Kind().Pinned[seed]) << "seed " << seed;
}

// What a machine with one processor takes as the golden of a fresh seed.
TEST_P(CheckedKind, AFreshSeedGivesWhatTheScalarReferenceGives) {
    if (const std::string lacking = Lacking(); !lacking.empty())
        GTEST_SKIP() << lacking;
    // Far beyond the end of a pinned table, so no stored answer exists and the scalar reference
    // has to supply the expected one.
    const std::uint64_t fresh = 0xC0FFEE0123456789;
    const TBlockResult result = Kind().Compute(fresh);
    // This must come before the two checks below: two results without a value could compare equal,
    // and the last check reads the value itself.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result, Kind().Reference(fresh));
    // A fresh seed that gave a pinned result would suggest that the seed was cut down to a table
    // index on its way to the kernel.
    EXPECT_EQ(std::ranges::find(Kind().Pinned, *result), Kind().Pinned.end());
}

// A state that settled would wash a wrong bit out before the block's end.
TEST_P(CheckedKind, EveryWordStillMovesAtTheBlocksEnd) {
    if (const std::string lacking = Lacking(); !lacking.empty())
        GTEST_SKIP() << lacking;
    TState last{}, beforeLast{};
    Kernel().Run(1, Kernel().BlockSteps, last.data());
    // The same seed with one step fewer, so the two states differ by the last step alone. A word
    // equal in both was left untouched by that step.
    Kernel().Run(1, Kernel().BlockSteps - 1, beforeLast.data());
    for (int word = 0; word < Kernel().Words; ++word)
        EXPECT_NE(last[std::size_t(word)], beforeLast[std::size_t(word)]) << "word " << word;
}

std::vector<std::size_t> CheckedKindIndexes() {
    std::vector<std::size_t> indexes;
    // Index 0 is spin, which is not a checked kind. Of the rest, those without a kernel are left
    // out because the fixture's Kernel() would follow a null pointer.
    for (std::size_t index = 1; index < LoadKinds().size(); ++index)
        if (LoadKinds()[index].Kernel != nullptr)
            indexes.push_back(index);
    return indexes;
}

INSTANTIATE_TEST_SUITE_P(LoadKinds, CheckedKind, testing::ValuesIn(CheckedKindIndexes()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                             // The key ends the test's name, as in
                             // LoadKinds/CheckedKind.ReferenceGivesThePinnedResult/int. GoogleTest
                             // wants such names unique and made of letters, digits and
                             // underscores, so a new kernel kind's key must keep to that.
                             return std::string(LoadKinds()[param.param].Key);
                         });

// CPUID and XCR0 bits.
constexpr std::uint32_t Sse2 = 1U << 26;            // leaf 1 EDX
constexpr std::uint32_t Fma = 1U << 12;             // leaf 1 ECX
constexpr std::uint32_t OsXsave = 1U << 27;         // leaf 1 ECX
constexpr std::uint32_t Avx = 1U << 28;             // leaf 1 ECX
constexpr std::uint32_t Avx2 = 1U << 5;             // leaf 7 EBX
constexpr std::uint32_t Avx512F = 1U << 16;         // leaf 7 EBX
constexpr std::uint64_t SavesYmm = 0x7;             // x87, SSE, AVX
// 0x7 | 0xE0 = 0xE7, that is bits 0 to 2 and 5 to 7. AVX-512 needs them all: the cases below drop
// bit 7 (0x67) or bit 2 (0xE3), and each time the kind is refused.
constexpr std::uint64_t SavesZmm = SavesYmm | 0xE0; // and opmask, ZMM_Hi256, Hi16_ZMM

// A kind as every build knows it, whatever its family: its number, key and support, no code.
template <class Kind> TLoadKind Named() {
    // The fields left out keep their defaults, so such an entry is fit for KindSupport() but not
    // for computing. This lets the x86-64 kinds be judged in an AArch64 build, and NEON in an
    // x86-64 one.
    return {.Id = Kind::Id, .Key = Kind::Key, .Support = Kind::Support};
}

TEST(KindSupport, FollowsTheProcessorAndTheStateTheSystemSaves) {
    const TLoadKind sse2 = Named<TSse2Kind>();
    const TLoadKind avx2 = Named<TAvx2Kind>();
    const TLoadKind avx512 = Named<TAvx512Kind>();
    const std::string yes;
    const std::string lostYmm = "The operating system does not save the AVX registers";
    const std::string lostZmm = "The operating system does not save the AVX-512 registers";
    // Where several things are missing, the reason names one: a plain x86-64 has neither AVX2 nor
    // FMA and is told about AVX2. A missing instruction set is likewise named before registers
    // that are not saved.
    const struct {
        const char* what;
        // In the order leaf 1 ECX, leaf 1 EDX, leaf 7 EBX, XCR0.
        TCpuidRegisters registers;
        std::string sse2, avx2, avx512; // the reason, empty when supported
    } cases[] = {
        {"everything", {OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, SavesZmm}, yes, yes, yes},
        {"a plain x86-64",
         {0, Sse2, 0, 0x3},
         yes,
         "This processor has no AVX2",
         "This processor has no AVX-512"},
        {"no AVX2 in CPUID",
         {OsXsave | Avx | Fma, Sse2, 0, SavesYmm},
         yes,
         "This processor has no AVX2",
         "This processor has no AVX-512"},
        {"AVX2 without FMA",
         {OsXsave | Avx, Sse2, Avx2, SavesYmm},
         yes,
         "This processor has no FMA",
         "This processor has no AVX-512"},
        {"AVX2 but no YMM state in XCR0",
         {OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, 0x3},
         yes,
         lostYmm,
         lostZmm},
        {"AVX-512F but no opmask or ZMM state",
         {OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, SavesYmm},
         yes,
         yes,
         lostZmm},
        {"AVX-512F without the upper sixteen ZMM",
         {OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, SavesYmm | 0x60},
         yes,
         yes,
         lostZmm},
        {"ZMM state but no YMM state",
         {OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, 0xE3},
         yes,
         lostYmm,
         lostZmm},
        {"XCR0 not readable without OSXSAVE",
         {Avx | Fma, Sse2, Avx2 | Avx512F, SavesZmm},
         yes,
         lostYmm,
         lostZmm},
        {"AVX-512F without AVX2",
         {OsXsave | Avx | Fma, Sse2, Avx512F, SavesZmm},
         yes,
         "This processor has no AVX2",
         yes},
        {"no SSE2",
         {0, 0, 0, 0},
         "This processor has no SSE2",
         "This processor has no AVX2",
         "This processor has no AVX-512"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TCpuFeatures features = CpuFeatures::FromCpuid(c.registers);
        // The first pair spells out its type so that the list's element type can be deduced; the
        // bare braces after it are converted to that type.
        for (const auto& [kind, reason] :
             {std::pair{&sse2, c.sse2}, {&avx2, c.avx2}, {&avx512, c.avx512}}) {
            // The features are passed in, so the answer depends on the case and not on the
            // processor that runs the test.
            const TKindSupport support = KindSupport(*kind, features);
            EXPECT_EQ(support.Supported, reason.empty()) << kind->Key;
            EXPECT_EQ(support.Reason, reason) << kind->Key;
        }
    }
}

TEST(KindSupport, SpinAndIntegerRunEverywhereNeonAndMatrixWhereTheProcessorHasThem) {
    const TLoadKind& spin = TSpinKind::Descriptor;
    const TLoadKind integer = Named<TIntKind>();
    const TLoadKind matrix = Named<TMatrixKind>();
    const TLoadKind neon = Named<TNeonKind>();
    const TCpuFeatures nothing;
    EXPECT_TRUE(KindSupport(spin, nothing).Supported);
    EXPECT_TRUE(KindSupport(integer, nothing).Supported);
    EXPECT_EQ(KindSupport(matrix, nothing).Reason,
              "This processor has no fused multiply-add unit that the system saves");
    EXPECT_EQ(KindSupport(neon, nothing).Reason, "This processor has no NEON");
    TCpuFeatures arm64;
    arm64.Neon = true;
    EXPECT_TRUE(KindSupport(neon, arm64).Supported);
    EXPECT_EQ(KindSupport(neon, arm64).Reason, "");
    // NEON alone is enough for the matrix kind: no x86 feature is set here.
    EXPECT_TRUE(KindSupport(matrix, arm64).Supported);
}

} // namespace

// The stability test's default rotates through every checked kind the processor runs.
TEST(RotationKinds, AreEveryCheckedKindTheProcessorRuns) {
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(DefaultCheckedKind().Key, "all");
    EXPECT_TRUE(DefaultCheckedKind().Checked());
    TCpuFeatures neon;
    neon.Neon = true;
    const std::vector<std::string> library = {"fft", "zstd", "crypto"};
    // Each case runs in both builds, and features of the other architecture add no vector kind.
    // NEON on an x86-64 build thus gives the matrix kind but neither "neon" nor "sse2".
    const struct {
        const char* what;
        TCpuFeatures features;
        std::vector<std::string> x86, arm64; // before the library kinds
    } cases[] = {
        {"AVX-512",
         CpuFeatures::FromCpuid({OsXsave | Avx | Fma, Sse2, Avx2 | Avx512F, SavesZmm}),
         {"int", "sse2", "avx2", "avx512", "matrix", "isa", "cache", "memory", "coherence"},
         {"int", "matrix", "isa", "cache", "memory", "coherence"}},
        {"AVX2 only",
         CpuFeatures::FromCpuid({OsXsave | Avx | Fma, Sse2, Avx2, SavesYmm}),
         {"int", "sse2", "avx2", "matrix", "isa", "cache", "memory", "coherence"},
         {"int", "matrix", "isa", "cache", "memory", "coherence"}},
        {"neither",
         CpuFeatures::FromCpuid({0, Sse2, 0, 0x3}),
         {"int", "sse2", "isa", "cache", "memory", "coherence"},
         {"int", "isa", "cache", "memory", "coherence"}},
        {"NEON",
         neon,
         {"int", "matrix", "isa", "cache", "memory", "coherence"},
         {"int", "neon", "matrix", "isa", "cache", "memory", "coherence"}},
    };
    // The table holds sse2 in x86-64 builds only, so its presence tells which column applies.
    const bool x86 = FindLoadKind("sse2") != nullptr;
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        for (const TLoadKind* kind : RotationKinds(c.features))
            keys.emplace_back(kind->Key);
        std::vector<std::string> expected = x86 ? c.x86 : c.arm64;
        // Two cores exchange its lines: a system that runs the program on one has no partner.
        if (Processors::Count() < 2)
            std::erase(expected, "coherence");
        // The library kinds are expected whatever the features, and come last as in the menu.
        // Neither "spin" nor "all" is ever expected: the first is not checked, and the second is
        // the rotation itself.
        expected.insert(expected.end(), library.begin(), library.end());
        EXPECT_EQ(keys, expected) << c.what;
    }
}
