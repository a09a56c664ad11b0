// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "platform/os/CpuFeatures.h"

#include <array>
#include <bit>
#include <gtest/gtest.h>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include "load/kinds/x86_64/MatrixKernels.h"
#elif defined(__aarch64__)
#include "load/kinds/aarch64/MatrixNeonKernel.h"
#endif

namespace {

using TSums = std::array<std::uint64_t, MatrixBlock::Words>;

// A few steps of the block: the scalar reference takes milliseconds a step.
constexpr std::uint32_t Steps = 3;

TSums Sums(MatrixBlock::TStep Step, std::uint64_t Seed, std::uint32_t StepCount) {
    TSums sums{};
    MatrixBlock::Run(Step, Seed, StepCount, sums.data());
    return sums;
}

struct TVariant {
    const char* Name;
    MatrixBlock::TStep Step;
};

std::vector<TVariant> VariantsOfThisMachine() {
    std::vector<TVariant> variants;
#if defined(__x86_64__)
    const TCpuFeatures& features = CpuFeatures::Detect();
    if (features.Avx512F && features.OsSavesZmm)
        variants.push_back({"AVX-512", MatrixAvx512Kernel::Step});
    if (features.Avx2 && features.Fma && features.OsSavesYmm)
        variants.push_back({"AVX2", MatrixAvx2Kernel::Step});
#elif defined(__aarch64__)
    if (CpuFeatures::Detect().Neon)
        variants.push_back({"NEON", MatrixNeonKernel::Step});
#endif
    return variants;
}

TEST(MatrixKind, EveryVariantOfThisMachineFollowsTheReferenceBitForBit) {
    const std::vector<TVariant> variants = VariantsOfThisMachine();
    if (variants.empty())
        GTEST_SKIP() << "no vector variant runs here";
    for (const std::uint64_t seed : {std::uint64_t(0), std::uint64_t(5), 0x9E3779B97F4A7C15}) {
        const TSums reference = Sums(MatrixBlock::ReferenceStep, seed, Steps);
        for (const TVariant& variant : variants)
            EXPECT_EQ(Sums(variant.Step, seed, Steps), reference)
                << variant.Name << ", seed " << seed;
    }
}

// A step that computes one element wrong: the wrong value goes into the sums and into C, as a
// faulty core's would. The next step takes it back negated; the two must not cancel in the sums,
// wherever the wrong bit is and however many steps follow.
std::uint32_t WrongStep;
int WrongBit;
std::uint32_t StepsTaken;

void StepWithOneWrongBit(MatrixBlock::TMatrices& Matrices) {
    MatrixBlock::ReferenceStep(Matrices);
    if (StepsTaken++ != WrongStep)
        return;
    double& element = Matrices.C[3][2][5][17];
    const std::uint64_t right = std::bit_cast<std::uint64_t>(element);
    const std::uint64_t wrong = right ^ (std::uint64_t(1) << WrongBit);
    element = std::bit_cast<double>(wrong);
    Matrices.Sums[5 * MatrixBlock::TileColumns + 17] += wrong - right;
}

TEST(MatrixKind, OneWrongBitAtAnyStepChangesTheResult) {
    constexpr std::uint32_t Total = 4;
    const std::uint64_t right = FoldState(Sums(MatrixBlock::ReferenceStep, 11, Total));
    for (WrongStep = 0; WrongStep < Total; ++WrongStep) {
        for (const int bit : {0, 1, 26, 51, 52, 62, 63}) {
            WrongBit = bit;
            StepsTaken = 0;
            EXPECT_NE(FoldState(Sums(StepWithOneWrongBit, 11, Total)), right)
                << "bit " << bit << " at step " << WrongStep;
        }
    }
}

TEST(MatrixKind, EverySeedFillsItsOwnMatrices) {
    EXPECT_NE(Sums(MatrixBlock::ReferenceStep, 1, 1), Sums(MatrixBlock::ReferenceStep, 2, 1));
    EXPECT_NE(Sums(MatrixBlock::ReferenceStep, 1, 1),
              Sums(MatrixBlock::ReferenceStep, 1 + (std::uint64_t(1) << 63), 1));
}

} // namespace
