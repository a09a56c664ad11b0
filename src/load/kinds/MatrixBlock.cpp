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

} // namespace

namespace MatrixBlock {

void Fill(TMatrices& Matrices, std::uint64_t Seed) {
    TSplitMix random(Seed);
    std::ranges::generate(std::span(&Matrices.A[0][0][0], sizeof Matrices.A / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::generate(std::span(&Matrices.B[0][0][0], sizeof Matrices.B / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::generate(std::span(&Matrices.C[0][0][0][0], sizeof Matrices.C / sizeof(double)),
                          [&] { return Entry(random); });
    std::ranges::fill(Matrices.Sums, 0);
}

void Advance(TStep Step, TMatrices& Matrices, std::uint32_t Steps) {
    for (std::uint32_t step = 0; step < Steps; ++step) {
        Step(Matrices);
        // An odd factor between steps gives each step's words a weight of their own: a wrong
        // element that the next step takes back, negated, moves two steps' bit patterns by counts
        // that are equal or a power of two apart, which a plain sum or a rotation would cancel.
        for (std::uint64_t& sum : Matrices.Sums)
            sum *= 0x9E3779B97F4A7C15;
    }
}

void Finish(TMatrices& Matrices, std::uint64_t* State) {
    for (int tile = 0; tile < RowTiles; ++tile) {
        for (int panel = 0; panel < ColumnPanels; ++panel) {
            const double* c = &Matrices.C[tile][panel][0][0];
            for (int word = 0; word < Words; ++word)
                Matrices.Sums[word] += std::bit_cast<std::uint64_t>(c[word]);
        }
    }
    std::ranges::copy(Matrices.Sums, State);
}

void Run(TStep Step, std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    TMatrices& matrices = ThreadMatrices();
    Fill(matrices, Seed);
    Advance(Step, matrices, Steps);
    Finish(matrices, State);
}

void ReferenceStep(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile) {
            for (int row = 0; row < TileRows; ++row) {
                double* c = Matrices.C[tile][panel][row];
                double sums[TileColumns];
                for (int column = 0; column < TileColumns; ++column) {
                    Matrices.Sums[row * TileColumns + column] +=
                        std::bit_cast<std::uint64_t>(c[column]);
                    sums[column] = -c[column];
                }
                // Columns inside, so that the calls of one k do not wait for each other.
                for (int pass = 0; pass < Passes; ++pass) {
                    for (int k = 0; k < Depth; ++k) {
                        const double a = Matrices.A[tile][k][row];
                        for (int column = 0; column < TileColumns; ++column)
                            sums[column] = std::fma(a, Matrices.B[panel][k][column], sums[column]);
                    }
                }
                std::ranges::copy(sums, c);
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
constexpr std::uint32_t BlockSteps = 64;
constexpr std::uint64_t Pinned[] = {0x6e9187157bba76eb, 0xe8d22f370acc68d9, 0x000947e0d9c9c1a8,
                                    0xbb6c317113beb7e6, 0xfef1d9f98c75e7a8, 0xd188162ce0a4af73,
                                    0x5909cd14adf45ea6, 0x65abc2a7db1fb4ce};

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
