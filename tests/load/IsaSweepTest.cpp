// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaSweep.h"
#include "load/kinds/IsaDriver.h"
#include "platform/os/CpuFeatures.h"

#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace IsaSweep;

// A short prefix of a class's block: the tests run every class several times.
std::uint32_t ShortSteps(const TClass& Class) {
    // Whole division: a block of 1000 steps would give 62.
    return Class.BlockSteps / 16;
}

// On the processor `Cpu`, where the machine has it.
std::uint64_t OnCpu(int Cpu, const TClass& Class, std::uint64_t Seed) {
    std::uint64_t digest = 0;
    // A thread of its own takes the pinning, so the calling thread keeps its affinity. The join
    // comes before the digest is read.
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // The remainder wraps the number round: with a single processor, 1 becomes 0 and both runs
        // share it.
        CPU_SET(Cpu % int(std::thread::hardware_concurrency()), &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        digest = Class.Checked(Seed, ShortSteps(Class), NoFlip);
    }).join();
    return digest;
}

class IsaClass : public testing::TestWithParam<std::size_t> {
protected:
    const TClass& Class() const { return Classes()[GetParam()]; }
};

// The class is called directly by its index, so the seed does not choose it here. Two runs on one
// processor must agree before the run on the other one says anything about the cores.
TEST_P(IsaClass, GivesTheSameDigestTwiceAndOnTwoCores) {
    if (!Runs(Class(), CpuFeatures::Detect()))
        GTEST_SKIP() << "this processor does not run " << Class().Name;
    const std::uint64_t seed = 0x9A3C5E7F00000000 + GetParam();
    const std::uint64_t first = OnCpu(0, Class(), seed);
    EXPECT_EQ(OnCpu(0, Class(), seed), first);
    EXPECT_EQ(OnCpu(1, Class(), seed), first);
    EXPECT_NE(OnCpu(0, Class(), seed + Classes().size()), first) << "the seed draws the operands";
}

// At the first step, in the middle and at the last: the digest never takes a wrong bit back.
TEST_P(IsaClass, AFlippedBitAtAnyStepChangesTheDigest) {
    // A class the processor lacks would stop the whole test program with an illegal instruction,
    // so this comes before the first call of Checked.
    if (!Runs(Class(), CpuFeatures::Detect()))
        GTEST_SKIP() << "this processor does not run " << Class().Name;
    const std::uint32_t steps = ShortSteps(Class());
    const std::uint64_t clean = Class().Checked(5, steps, NoFlip);
    for (const std::uint32_t at : {0U, steps / 2, steps - 1})
        EXPECT_NE(Class().Checked(5, steps, at), clean) << "flipped after step " << at;
    // Steps count from 0, so a flip at `steps` is never reached, and the digest must equal that of
    // NoFlip.
    EXPECT_EQ(Class().Checked(5, steps, steps), clean) << "a flip after the last step is none";
}

std::vector<std::size_t> ClassIndexes() {
    std::vector<std::size_t> indexes(Classes().size());
    for (std::size_t k = 0; k < indexes.size(); ++k)
        indexes[k] = k;
    return indexes;
}

INSTANTIATE_TEST_SUITE_P(IsaSweep, IsaClass, testing::ValuesIn(ClassIndexes()),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                             std::string name = Classes()[param.param].Name;
                             // GoogleTest takes only ASCII letters, digits and underscores in a
                             // parameter's name, so "A-B 2" becomes "A_B_2". Names must still
                             // differ after this. The cast is needed because isalnum is undefined
                             // for negative characters.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

class IsaChoice : public testing::Test {
protected:
    // The override outlives a test, so it is cleared here, also after a failed assertion, and
    // later tests see the real processor again.
    void TearDown() override { CpuFeatures::OverrideForTesting(std::nullopt); }
};

TEST_F(IsaChoice, DescribeNamesTheClassThatTheSeedRan) {
    const std::size_t count = Classes().size();
    // Twice round the classes, so that seeds past the end are seen to start again at class 0.
    for (std::uint64_t seed = 0; seed < 2 * count; ++seed) {
        const TClass& named = Classes()[seed % count];
        const std::string described = TIsaKind::Descriptor.Describe(seed, std::nullopt);
        // Only where the processor runs the named class must the description be that very name.
        // Elsewhere it must follow the choice that ClassOf makes.
        if (Runs(named, CpuFeatures::Detect())) {
            EXPECT_EQ(described, named.Name) << "seed " << seed;
        }
        EXPECT_EQ(described, ClassOf(seed, CpuFeatures::Detect()).Name) << "seed " << seed;
    }
}

// A bare processor of the family, and one of cores of two designs.
TEST_F(IsaChoice, ClassesTheProcessorLacksAreLeftOutForTheNextItRuns) {
    TCpuFeatures hybrid = CpuFeatures::Detect();
    hybrid.Hybrid = true;
    // The first set has no extension at all. The second is this processor with the hybrid flag
    // added, which rules out the classes marked ImplementationDefined.
    for (const TCpuFeatures& features : {TCpuFeatures{}, hybrid}) {
        CpuFeatures::OverrideForTesting(features);
        int skipped = 0;
        for (std::uint64_t seed = 0; seed < Classes().size(); ++seed) {
            const TClass& named = Classes()[seed];
            const TClass& ran = ClassOf(seed, features);
            EXPECT_TRUE(Runs(ran, features)) << ran.Name;
            EXPECT_FALSE(features.Hybrid && ran.ImplementationDefined) << ran.Name;
            EXPECT_EQ(TIsaKind::Descriptor.Describe(seed, std::nullopt), ran.Name);
            // ClassOf returns a reference into Classes(), so comparing addresses tells whether the
            // named class itself was chosen.
            if (&ran == &named)
                continue;
            ++skipped;
            EXPECT_FALSE(Runs(named, features)) << named.Name;
            // The distance from the start of the array is the index of the class that ran.
            const std::size_t next = std::size_t(&ran - Classes().data());
            // Walks on from the named class, round the end, to the one that ran: with 10 classes,
            // seed 8 and class 1 chosen, it checks 9 and 0. Each class passed over must be one the
            // processor lacks, or ClassOf skipped too far.
            for (std::size_t k = seed + 1; k % Classes().size() != next; ++k)
                EXPECT_FALSE(Runs(Classes()[k % Classes().size()], features));
        }
        // Without a skipped class the checks above would pass without having tested the search.
        EXPECT_GT(skipped, 0) << "each leaves some class out";
    }
    // Where it lacks the class of seed 0 + Classes().size() - 1, its block is another class's.
    CpuFeatures::OverrideForTesting(TCpuFeatures{});
    // The last class is the one from which a search has to start again at class 0 at once.
    const std::uint64_t last = Classes().size() - 1;
    const TClass& ran = ClassOf(last, TCpuFeatures{});
    EXPECT_EQ(TIsaKind::Descriptor.Compute(last), ran.Checked(last, ran.BlockSteps, NoFlip));
}

// The exact classes of the base set in portable code: what the seeds of the pinned results run,
// the first three alike on both families.

std::uint64_t Divide(std::uint64_t A, std::uint64_t B) {
    // Shifting by B's own low six bits varies the length of the divisor: a shift of 60 leaves at
    // most 4 bits. The lowest bit is set so that it is never zero.
    const std::uint64_t d = (B >> (B & 63)) | 1;
    const auto d32 = std::uint32_t((B >> 32) >> (B & 31)) | 1;
    // The shift is at least 1, which clears the sign bit, and bit 1 is set, so s is at least 2.
    // The divisor sd is then never 0 or -1, and the smallest 64-bit number divided by it cannot
    // overflow.
    const auto s = std::int64_t((B >> (((B >> 8) & 63) | 1)) | 2);
    const std::int64_t sd = (B & 64) != 0 ? -s : s;
    // Masked to 31 bits with bit 1 set, so this divisor is at least 2 as well and the 32-bit
    // division cannot overflow.
    const std::int32_t sd32 = std::int32_t(std::uint32_t(s >> 1) & 0x7FFFFFFF) | 2;
    const auto sa = std::int64_t(A);
    const auto sa32 = std::int32_t(A >> 16);
    // Each quotient and remainder is rotated by its own amount, so that equal values do not cancel
    // in the exclusive or. The signed 32-bit results go through uint32_t first, or a negative one
    // would fill the upper half with ones.
    return (A / d) ^ std::rotl(A % d, 11) ^ std::rotl(std::uint64_t(std::uint32_t(A) / d32), 23) ^
           std::rotl(std::uint64_t(std::uint32_t(A >> 32) % d32), 37) ^
           std::rotl(std::uint64_t(sa / sd), 41) ^ std::rotl(std::uint64_t(sa % sd), 47) ^
           std::rotl(std::uint64_t(std::uint32_t(sa32 / sd32)), 53) ^
           std::rotl(std::uint64_t(std::uint32_t(sa32 % sd32)), 59);
}

std::uint64_t Multiply(std::uint64_t A, std::uint64_t B) {
    const TUnsigned128 product = TUnsigned128(A) * B;
    const TSigned128 signedProduct = TSigned128(std::int64_t(A)) * std::int64_t(std::rotl(B, 32));
    // The signed product is added as an unsigned number, where wrapping past 128 bits is defined.
    const TUnsigned128 sum = product + TUnsigned128(signedProduct);
    // B is the upper half and A the lower half of what is subtracted, so a borrow from the lower
    // half reaches the upper one.
    const TUnsigned128 difference = sum - ((TUnsigned128(B) << 64) | A);
    return std::uint64_t(difference) ^ std::rotl(std::uint64_t(difference >> 64), 17) ^
           std::rotl(std::uint64_t(product >> 64), 31);
}

std::uint64_t DivideReal(std::uint64_t A, std::uint64_t B) {
    const double x = Real(A), y = Real(B);
    const float fx = Single(std::uint32_t(A >> 20)), fy = Single(std::uint32_t(B >> 7));
    // The order counts: the quotients are folded in pairs, and each pair has its own rotation.
    const float singles[4] = {-fy / fx, fx / Single(std::uint32_t(A)), fy / fx, fx / fy};
    float roots[4];
    // The quotients can be negative, and the root of a negative number would be a NaN, hence fabs.
    for (int k = 0; k < 4; ++k)
        roots[k] = std::sqrt(std::fabs(singles[k]));
    return Bits(y / x) ^ std::rotl(Bits(x / y), 7) ^ std::rotl(Bits(std::sqrt(Positive(B))), 19) ^
           std::rotl(Bits(std::sqrt(Positive(A ^ B))), 29) ^
           std::rotl(Bits(singles[0], singles[1]), 37) ^
           std::rotl(Bits(singles[2], singles[3]), 43) ^ std::rotl(Bits(roots[0], roots[1]), 53) ^
           std::rotl(Bits(roots[2], roots[3]), 59);
}

#if defined(__x86_64__)

// As the current rounding mode rounds; the "integer indefinite" where it does not fit.
std::uint32_t ToInt32(float Value) {
    // A double holds every float exactly, so the only rounding is the one to an integer: 2.5 gives
    // 2 to nearest and 3 upward. A NaN fails both comparisons below and so takes the last value
    // too.
    const double rounded = std::nearbyint(double(Value));
    return rounded >= -2147483648.0 && rounded <= 2147483647.0
               ? std::uint32_t(std::int32_t(rounded))
               : 0x80000000;
}

std::uint64_t Convert(std::uint64_t A, std::uint64_t B) {
    const double x = Real(A);
    // llrint follows the current rounding mode, while the cast on the next line cuts towards zero
    // in every mode: 2.7 gives 3 and 2 when rounding to nearest.
    const auto i = std::uint64_t(std::llrint(x));
    const auto t = std::uint64_t(std::int64_t(x));
    const std::int64_t wide = std::int64_t(B), mixed = std::int64_t(A ^ B);
    // A 64-bit integer may need more than the 53 bits a double holds, so this conversion rounds by
    // the current mode too.
    const double d = double(wide);
    const float f = float(x);
    const float g = float(mixed);
    const std::uint64_t packedLow = ToInt32(g) | (std::uint64_t(ToInt32(f)) << 32);
    const std::uint64_t packedHigh = ToInt32(Single(std::uint32_t(B >> 32))) |
                                     (std::uint64_t(ToInt32(Single(std::uint32_t(B)))) << 32);
    return i ^ std::rotl(t, 13) ^ std::rotl(Bits(d), 23) ^ std::rotl(Bits(double(g)), 31) ^
           std::rotl(packedLow, 41) ^ std::rotl(packedHigh, 53);
}

std::uint64_t Compare(std::uint64_t A, std::uint64_t B) {
    const double x[2] = {Real(B), Real(A)};
    const double y[2] = {Real(std::rotl(A, 32)), Real(std::rotl(B, 32))};
    double low[2], high[2], chosen[2];
    // The operand order is part of the result. Where the two compare equal, as -0.0 and 0.0 do,
    // low and high take y and chosen takes x. std::min or std::max could return the other zero.
    for (int k = 0; k < 2; ++k) {
        low[k] = x[k] < y[k] ? x[k] : y[k];
        high[k] = x[k] > y[k] ? x[k] : y[k];
        chosen[k] = x[k] < y[k] ? y[k] : x[k];
    }
    const double spread = (y[0] > x[0] ? y[0] : x[0]) - (y[0] < x[0] ? y[0] : x[0]);
    // Four comparisons in bits 0 to 3. For ordinary numbers low is never above y, so x[0] < y[0]
    // gives binary 1111 and otherwise 0011.
    const std::uint64_t ordered =
        std::uint64_t(low[0] <= y[0]) | (std::uint64_t(low[1] <= y[1]) << 1) |
        (std::uint64_t(x[0] < y[0]) << 2) | (std::uint64_t(y[0] > x[0]) << 3);
    return Bits(high[0] - low[0]) ^ std::rotl(Bits(high[1] - low[1]), 17) ^
           std::rotl(Bits(chosen[0] + spread), 29) ^ std::rotl(Bits(chosen[1] + y[1]), 43) ^
           std::rotl(ordered, 59);
}

#endif

// The seed stands for the class of the same index, so the cases must keep the order of Classes().
std::uint64_t PortableBlock(std::uint64_t Seed, std::uint32_t Steps) {
    switch (Seed) {
    case 0:
        return SweepWords<true>(Seed, Steps, NoFlip, Divide);
    case 1:
        return SweepWords<true>(Seed, Steps, NoFlip, Multiply);
    case 2:
        return SweepWords<true>(Seed, Steps, NoFlip, DivideReal);
#if defined(__x86_64__)
    case 3: {
        TOperands operands;
        Draw(Seed, operands);
        TLanes lanes = Start(operands);
        const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
        // Each rounding mode gets a quarter of the steps, and the lanes carry on from one to the
        // next: 1000 steps are split at 250, 500 and 750.
        for (int mode = 0; mode < 4; ++mode) {
            std::fesetround(modes[mode]);
            Advance<true>(operands, lanes, Steps * mode / 4, Steps * (mode + 1) / 4, NoFlip,
                          Convert);
        }
        // The rounding mode belongs to the thread, so leaving it at FE_TOWARDZERO would change the
        // floating-point results of whatever runs next.
        std::fesetround(FE_TONEAREST);
        return FoldState(lanes.Digest);
    }
    case 4:
        return SweepWords<true>(Seed, Steps, NoFlip, Compare);
#endif
    }
    // Reached when a seed is pinned without a case here. The failure is recorded explicitly, as
    // the 0 returned might not explain itself.
    ADD_FAILURE() << "no portable code for seed " << Seed;
    return 0;
}

// The fold as it is defined, a step at a time: every lane's result, the multiply after each run,
// the flip after its step.
std::uint64_t StepByStep(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt,
                         bool Checked) {
    TOperands operands;
    Draw(Seed, operands);
    TLanes lanes = Start(operands);
    // The bare form is a plain exclusive or of the results, without Fold, Mix or flip. In the
    // checked form, steps left over after the last full run of MixSteps are folded but not mixed.
    for (std::uint32_t step = 0; step < Steps; ++step) {
        for (int lane = 0; lane < Lanes; ++lane) {
            const std::uint64_t result = Multiply(lanes.X[lane], Second(operands, step)[lane]);
            lanes.Digest[lane] =
                Checked ? Fold(lanes.Digest[lane], result) : lanes.Digest[lane] ^ result;
            lanes.X[lane] += operands.Increment[lane];
        }
        for (std::uint64_t& digest : lanes.Digest)
            digest = Checked && step % MixSteps == MixSteps - 1 ? Mix(digest) : digest;
        // The flip comes after the mix, so a flip at the last step of a run meets its first
        // multiply only at the end of the next run.
        lanes.Digest[0] ^= Checked && step == FlipAt ? 1 : 0;
    }
    return FoldState(lanes.Digest);
}

// However a class's loop steps its lanes, and wherever the flip falls against the runs.
TEST(IsaDriver, EveryLoopOfTheLanesGivesTheDigestOfTheStepByStepFold) {
    // 1024 divides evenly by 16 and 1000 leaves 8 over, so a loop that works in runs has to handle
    // a remainder as well. Flips at 14, 15 and 16 fall on both sides of a multiple of 16.
    for (const std::uint32_t steps : {1000U, 1024U}) {
        for (const std::uint32_t flip : {NoFlip, 0U, 14U, 15U, 16U, 500U, steps - 1}) {
            SCOPED_TRACE(testing::Message() << steps << " steps, flipped after " << flip);
            const std::uint64_t checked = StepByStep(7, steps, flip, true);
            EXPECT_EQ((SweepWords<true, TLoop{.Group = 1}>(7, steps, flip, Multiply)), checked);
            EXPECT_EQ((SweepWords<true, TLoop{.Group = 2, .DigestsInRegisters = true}>(
                          7, steps, flip, Multiply)),
                      checked);
            EXPECT_EQ((SweepWords<true, TLoop{.Group = 4}>(7, steps, flip, Multiply)), checked);
        }
        const std::uint64_t bare = StepByStep(7, steps, NoFlip, false);
        EXPECT_EQ((SweepWords<false, TLoop{.Group = 1}>(7, steps, NoFlip, Multiply)), bare);
        EXPECT_EQ((SweepWords<false, TLoop{.Group = 2}>(7, steps, NoFlip, Multiply)), bare);
        EXPECT_EQ((SweepWords<false, TLoop{.Group = 4}>(7, steps, NoFlip, Multiply)), bare);
    }
}

TEST(IsaPinned, ThePinnedSeedsRunTheBaseClassesAndGiveWhatPortableCodeComputes) {
    const std::span<const std::uint64_t> pinned = TIsaKind::Descriptor.Pinned;
    // An empty table would let the loop below pass without a check.
    ASSERT_FALSE(pinned.empty());
    for (std::uint64_t seed = 0; seed < pinned.size(); ++seed) {
        const TClass& named = Classes()[seed];
        SCOPED_TRACE(named.Name);
        EXPECT_TRUE(Runs(named, TCpuFeatures{})) << "every processor of the family runs it";
        EXPECT_FALSE(named.ImplementationDefined);
        // Compared by address: even a processor without extensions must run the named class
        // itself, not a substitute.
        EXPECT_EQ(&ClassOf(seed, TCpuFeatures{}), &named);
        // A prefix word for word, then the whole block.
        EXPECT_EQ(named.Checked(seed, 1000, NoFlip), PortableBlock(seed, 1000));
        // Ties the pinned number to the portable code, and the next line ties it to what this
        // processor really computes, so a wrong table entry and a wrong class can be told apart.
        EXPECT_EQ(PortableBlock(seed, named.BlockSteps), pinned[seed]);
        EXPECT_EQ(TIsaKind::Descriptor.Compute(seed), pinned[seed]);
    }
}

} // namespace

namespace {

TEST(IsaFeatures, FromCpuidReadsEachExtensionOfTheSweepFromItsOwnBit) {
    // Every case is checked against this whole list, so a new extension must be added both here
    // and to the cases.
    constexpr bool TCpuFeatures::*Extensions[] = {
        &TCpuFeatures::Popcnt, &TCpuFeatures::Lzcnt,    &TCpuFeatures::Bmi1,
        &TCpuFeatures::Bmi2,   &TCpuFeatures::Adx,      &TCpuFeatures::Sse42,
        &TCpuFeatures::F16c,   &TCpuFeatures::Avx512Cd, &TCpuFeatures::Hybrid};
    const struct {
        const char* what;
        TCpuidRegisters registers;
        bool TCpuFeatures::*extension;
    } cases[] = {
        {"POPCNT: leaf 1 ECX bit 23", {.Leaf1Ecx = 1U << 23}, &TCpuFeatures::Popcnt},
        {"LZCNT: leaf 0x80000001 ECX bit 5", {.Extended1Ecx = 1U << 5}, &TCpuFeatures::Lzcnt},
        {"BMI1: leaf 7 EBX bit 3", {.Leaf7Ebx = 1U << 3}, &TCpuFeatures::Bmi1},
        {"BMI2: leaf 7 EBX bit 8", {.Leaf7Ebx = 1U << 8}, &TCpuFeatures::Bmi2},
        {"ADX: leaf 7 EBX bit 19", {.Leaf7Ebx = 1U << 19}, &TCpuFeatures::Adx},
        {"SSE4.2: leaf 1 ECX bit 20", {.Leaf1Ecx = 1U << 20}, &TCpuFeatures::Sse42},
        {"F16C: leaf 1 ECX bit 29", {.Leaf1Ecx = 1U << 29}, &TCpuFeatures::F16c},
        {"AVX-512CD: leaf 7 EBX bit 28", {.Leaf7Ebx = 1U << 28}, &TCpuFeatures::Avx512Cd},
        {"hybrid: leaf 7 EDX bit 15", {.Leaf7Edx = 1U << 15}, &TCpuFeatures::Hybrid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TCpuFeatures features = CpuFeatures::FromCpuid(c.registers);
        // Only one bit is set in each case, so exactly one flag may be true: leaf 7 EBX bit 8 must
        // give Bmi2 and leave Bmi1 off. This also finds a flag that reads its neighbour's bit.
        for (const auto extension : Extensions)
            EXPECT_EQ(features.*extension, extension == c.extension);
    }
}

} // namespace
