// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/MatrixBlock.h"

#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <span>

namespace {

MatrixBlock::TMatrices& ThreadMatrices() {
    thread_local const auto matrices = std::make_unique<MatrixBlock::TMatrices>();
    return *matrices;
}

// A magnitude in [0.5, 1) with every mantissa bit drawn, and a drawn sign: products and sums keep
// all their bits in play, and no sum of Depth products grows past a few dozen.
double Entry(TSplitMix& Random) {
    const std::uint64_t bits = Random.Next();
    return std::bit_cast<double>((bits << 63) | 0x3FE0000000000000 | (bits >> 12));
}

void Fill(MatrixBlock::TMatrices& Matrices, std::uint64_t Seed) {
    TSplitMix random(Seed);
    std::ranges::generate(std::span(&Matrices.A[0][0][0], sizeof Matrices.A / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::generate(std::span(&Matrices.B[0][0][0], sizeof Matrices.B / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::generate(std::span(&Matrices.C[0][0][0][0], sizeof Matrices.C / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::fill(Matrices.Sums, 0);
}

} // namespace

namespace MatrixBlock {

void Run(TStep Step, std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    TMatrices& matrices = ThreadMatrices();
    Fill(matrices, Seed);
    for (std::uint32_t step = 0; step < Steps; ++step)
        Step(matrices);
    std::ranges::copy(matrices.Sums, State);
}

void ReferenceStep(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile) {
            for (int row = 0; row < TileRows; ++row) {
                double* c = Matrices.C[tile][panel][row];
                double sums[TileColumns];
                std::ranges::transform(c, c + TileColumns, sums, [](double x) { return -x; });
                // Columns inside, so that the calls of one k do not wait for each other.
                for (int k = 0; k < Depth; ++k) {
                    const double a = Matrices.A[tile][k][row];
                    for (int column = 0; column < TileColumns; ++column)
                        sums[column] = std::fma(a, Matrices.B[panel][k][column], sums[column]);
                }
                for (int column = 0; column < TileColumns; ++column) {
                    c[column] = sums[column];
                    Matrices.Sums[row * TileColumns + column] +=
                        std::bit_cast<std::uint64_t>(sums[column]);
                }
            }
        }
    }
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    Run(ReferenceStep, Seed, Steps, State);
}

} // namespace MatrixBlock

namespace {

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them).
constexpr std::uint32_t BlockSteps = 100;
constexpr std::uint64_t Pinned[] = {0x538bc035ded24c51, 0xeaecf6571b708d8c, 0x1821db33fa5a2b8e,
                                    0x4ec3f21ee4fd5c77, 0xd10486034031a90d, 0x7db619c1848a6697,
                                    0xa5550d6ecaeee22f, 0xca4d5e39a6cda4f5};

void MachineRun(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    MatrixBlock::Run(MatrixBlock::MachineVariant().Step, Seed, Steps, State);
}

// A matrix step is worth thousands of chain steps; the same slice of time either way.
double MachineCeiling(std::uint32_t Steps) {
    return MatrixBlock::MachineVariant().Ceiling(Steps << 12);
}

constexpr TKindKernel Kernel = {MatrixBlock::Words,
                                MatrixBlock::TileColumns,
                                MatrixBlock::FlopPerStep / MatrixBlock::Words,
                                "FLOP",
                                BlockSteps,
                                Pinned,
                                MachineRun,
                                nullptr,
                                MatrixBlock::Reference,
                                MachineCeiling};

} // namespace

constinit const TLoadKind TMatrixKind::Descriptor =
    OwnCodeKind<TMatrixKind, Kernel>("Matrix, checked", "Matrix");
