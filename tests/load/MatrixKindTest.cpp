// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/KindKernel.h"
#include "load/kinds/MatrixBlock.h"
#include "platform/os/CpuFeatures.h"

#include <array>
#include <bit>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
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
    std::string Name;
    MatrixBlock::TStep Step;
};

// Written out here from the features, not taken from the code under test.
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

// The benchmark sets each of them beside its own ceiling, and the kind steps with the first.
TEST(MatrixKind, TheMachinesVariantsAreItsUnitsWidestFirst) {
    const std::vector<TVariant> expected = VariantsOfThisMachine();
    const std::span<const MatrixBlock::TVariant> variants = MatrixBlock::MachineVariants();
    ASSERT_EQ(variants.size(), expected.size());
    for (std::size_t k = 0; k < variants.size(); ++k) {
        EXPECT_EQ(variants[k].Name, expected[k].Name);
        EXPECT_EQ(variants[k].Step, expected[k].Step) << expected[k].Name;
        EXPECT_NE(variants[k].Feed, nullptr) << expected[k].Name;
        EXPECT_NE(variants[k].TileInL1, nullptr) << expected[k].Name;
    }
    if (expected.empty())
        EXPECT_EQ(MatrixBlock::MachineVariant().Step, MatrixBlock::ReferenceStep);
    else
        EXPECT_EQ(MatrixBlock::MachineVariant().Step, expected.front().Step);
}

enum class TMatrix { A, B, C };

double& Element(MatrixBlock::TMatrices& Matrices, TMatrix Matrix) {
    switch (Matrix) {
    case TMatrix::A:
        return Matrices.A[7][40][3];
    case TMatrix::B:
        return Matrices.B[2][61][17];
    case TMatrix::C:
        break;
    }
    return Matrices.C[3][2][5][17];
}

void Flip(double& Element, int Bit) {
    Element =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(Element) ^ (std::uint64_t(1) << Bit));
}

// The block as the machine's widest unit steps it; the scalar step would take seconds where no
// vector unit runs it, as on an emulated processor, and there the kind never runs.
class MatrixBlockTest : public testing::Test {
protected:
    void SetUp() override {
        if (MatrixBlock::MachineVariants().empty())
            GTEST_SKIP() << "no vector unit steps the matrix block here";
    }

    // The block's fold with `Change` made after `Before` steps, and `After` steps to go.
    template <class TChange>
    std::uint64_t Fold(std::uint64_t Seed, std::uint32_t Before, std::uint32_t After,
                       TChange Change) {
        MatrixBlock::Fill(*Matrices, Seed);
        MatrixBlock::Advance(MatrixBlock::MachineVariant().Step, *Matrices, Before);
        Change(*Matrices);
        MatrixBlock::Advance(MatrixBlock::MachineVariant().Step, *Matrices, After);
        TSums sums;
        MatrixBlock::Finish(*Matrices, sums.data());
        return FoldState(sums);
    }
    std::uint64_t Clean(std::uint64_t Seed, std::uint32_t StepCount) {
        return Fold(Seed, StepCount, 0, [](MatrixBlock::TMatrices&) {});
    }

    const std::unique_ptr<MatrixBlock::TMatrices> Matrices =
        std::make_unique<MatrixBlock::TMatrices>();
};

// What Run does, step for step.
TEST_F(MatrixBlockTest, AdvanceAndFinishGiveWhatRunGives) {
    const TSums run = Sums(MatrixBlock::MachineVariant().Step, 9, Steps);
    EXPECT_EQ(Clean(9, Steps), FoldState(run));
    EXPECT_EQ(Fold(9, 1, Steps - 1, [](MatrixBlock::TMatrices&) {}), FoldState(run));
}

// A wrong bit at rest in a matrix between two steps, as a faulty cache or a wrong result that a
// step stored would leave it. C's is counted as the next step loads it, whichever bit; A's and
// B's change a whole row or column of products, by far more than the sums' rounding for these
// bits, at every step that follows.
TEST_F(MatrixBlockTest, AWrongBitInAnyMatrixAtAnyStepChangesTheResult) {
    struct TCase {
        TMatrix Matrix;
        std::vector<int> Bits;
    };
    const TCase cases[] = {{TMatrix::A, {30, 51, 52, 62, 63}},
                           {TMatrix::B, {30, 51, 52, 62, 63}},
                           {TMatrix::C, {0, 1, 26, 51, 52, 62, 63}}};
    constexpr std::uint32_t Total = 3;
    const std::uint64_t clean = Clean(11, Total);
    for (const TCase& test : cases) {
        for (std::uint32_t before = 0; before < Total; ++before) {
            for (const int bit : test.Bits)
                EXPECT_NE(
                    Fold(11, before, Total - before,
                         [&](MatrixBlock::TMatrices& M) { Flip(Element(M, test.Matrix), bit); }),
                    clean)
                    << "matrix " << int(test.Matrix) << " bit " << bit << " after step " << before;
        }
    }
    // C after the last step: only the block's end counts it.
    EXPECT_NE(Fold(11, Total, 0, [](MatrixBlock::TMatrices& M) { Flip(M.C[0][0][0][0], 0); }),
              clean);
}

// An element whose value and its next step's share sign and binade: a wrong bit there is taken
// back, negated, by the step after, and its bit pattern moves by the same count the other way.
// Under plain sums the two would cancel; the block weighs each step's by its own factor.
TEST_F(MatrixBlockTest, AWrongBitTheNextStepTakesBackStillCounts) {
    constexpr std::uint64_t Seed = 21;
    MatrixBlock::Fill(*Matrices, Seed);
    MatrixBlock::Advance(MatrixBlock::MachineVariant().Step, *Matrices, 1);
    const std::vector<double> first(&Matrices->C[0][0][0][0],
                                    &Matrices->C[0][0][0][0] + sizeof Matrices->C / sizeof(double));
    MatrixBlock::Advance(MatrixBlock::MachineVariant().Step, *Matrices, 1);
    const std::span<const double> second(&Matrices->C[0][0][0][0], first.size());
    // Exactly taken back: the wrong bit lies far above the rounding of the step's sums.
    constexpr int Bit = 40;
    const auto signAndBinade = [](double X) {
        return std::bit_cast<std::uint64_t>(X) >> 52;
    };
    const auto cancels = [&](std::size_t Element) {
        double wrong = first[Element];
        Flip(wrong, Bit);
        const double next = second[Element] - (wrong - first[Element]);
        return signAndBinade(first[Element]) == signAndBinade(second[Element]) &&
               signAndBinade(next) == signAndBinade(second[Element]);
    };
    std::size_t element = 0;
    while (element < first.size() && !cancels(element))
        ++element;
    ASSERT_LT(element, first.size()) << "no element keeps its sign and binade for two steps";

    const std::uint64_t clean = Clean(Seed, 2);
    EXPECT_NE(Fold(Seed, 1, 1,
                   [&](MatrixBlock::TMatrices& M) { Flip((&M.C[0][0][0][0])[element], Bit); }),
              clean)
        << "element " << element;
}

TEST(MatrixKind, EverySeedFillsItsOwnMatrices) {
    EXPECT_NE(Sums(MatrixBlock::ReferenceStep, 1, 1), Sums(MatrixBlock::ReferenceStep, 2, 1));
    EXPECT_NE(Sums(MatrixBlock::ReferenceStep, 1, 1),
              Sums(MatrixBlock::ReferenceStep, 1 + (std::uint64_t(1) << 63), 1));
}

} // namespace
