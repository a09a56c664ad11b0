// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/aarch64/MatrixNeonKernel.h"

#include <arm_neon.h>

namespace MatrixNeonKernel {

using namespace MatrixBlock;

namespace {

// A sixth of the tile, 4 rows of 8 columns, in 16 of the 32 vector registers.
constexpr int SixthRows = TileRows / 2;
constexpr int SixthColumns = TileColumns / 3;
constexpr int Vectors = SixthColumns / 2;

using TSixthSums = float64x2_t[SixthRows][Vectors];

// Adds the product of the two packed panels to Sums: each k multiplies a column of A by a row of
// B. Sums, columns and the broadcast element take 16 + 4 + 1 registers, so nothing has to spill.
__attribute__((always_inline)) inline void Multiply(const double* A, const double* B,
                                                    TSixthSums& Sums) {
    for (int k = 0; k < Depth; ++k) {
        // The strides are the whole tile's although only a sixth is read; the caller's offset into
        // A and B picks which sixth.
        const double* a = A + k * TileRows;
        const double* b = B + k * TileColumns;
        float64x2_t columns[Vectors];
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            columns[vector] = vld1q_f64(b + vector * 2);
#pragma GCC unroll 4
        for (int row = 0; row < SixthRows; ++row) {
            const float64x2_t element = vdupq_n_f64(a[row]);
#pragma GCC unroll 4
            for (int vector = 0; vector < Vectors; ++vector)
                Sums[row][vector] = vfmaq_f64(Sums[row][vector], element, columns[vector]);
        }
    }
}

// Leaves in C the product of A and B times Passes, less what C held before: from an old 3 and a
// product of 5, two passes would leave 7. The old values go into Sums before they are overwritten.
void Sixth(const double* A, const double* B, double* C, std::uint64_t* Sums) {
    TSixthSums sums;
#pragma GCC unroll 4
    for (int row = 0; row < SixthRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector) {
            const int at = row * TileColumns + vector * 2;
            const uint64x2_t c = vld1q_u64(reinterpret_cast<const std::uint64_t*>(C + at));
            // Adds the bit patterns as integers, which wrap and never round, so the order in which
            // tiles are added does not matter.
            vst1q_u64(Sums + at, vaddq_u64(vld1q_u64(Sums + at), c));
            sums[row][vector] = vnegq_f64(vreinterpretq_f64_u64(c));
        }
    }
    for (int pass = 0; pass < Passes; ++pass)
        Multiply(A, B, sums);
#pragma GCC unroll 4
    for (int row = 0; row < SixthRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            vst1q_f64(C + row * TileColumns + vector * 2, sums[row][vector]);
    }
}

// Sums is indexed by the place within a tile alone, so every tile adds to the same words.
void Tile(TMatrices& Matrices, int RowTile, int Panel) {
    for (int row = 0; row < TileRows; row += SixthRows) {
        for (int column = 0; column < TileColumns; column += SixthColumns)
            Sixth(&Matrices.A[RowTile][0][row], &Matrices.B[Panel][0][column],
                  &Matrices.C[RowTile][Panel][row][column],
                  Matrices.Sums + row * TileColumns + column);
    }
}

} // namespace

void Step(TMatrices& Matrices) {
    // One panel of B meets every row tile of A before the next panel is read.
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile)
            Tile(Matrices, tile, panel);
    }
}

// Repeats the first sixth with its sums kept in registers, so C and Sums stay untouched and memory
// is only read.
double Feed(const TMatrices& Matrices, std::uint32_t Steps) {
    TSixthSums sums;
#pragma GCC unroll 4
    for (int row = 0; row < SixthRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            sums[row][vector] = vdupq_n_f64(0);
    }
    for (std::uint32_t step = 0; step < Steps; ++step)
        Multiply(&Matrices.A[0][0][0], &Matrices.B[0][0][0], sums);
    float64x2_t sink = vdupq_n_f64(0);
#pragma GCC unroll 4
    for (int row = 0; row < SixthRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            sink = vaddq_f64(sink, sums[row][vector]);
    }
    // Claims to read the sum, so the compiler cannot drop the loop as unused.
    asm volatile("" : : "w"(sink));
    // Two operations for each multiply-add; the leading double keeps the product out of integer
    // arithmetic, where it could overflow.
    return 2.0 * Steps * Depth * SixthRows * SixthColumns;
}

double TileInL1(TMatrices& Matrices, std::uint32_t Steps) {
    for (std::uint32_t step = 0; step < Steps; ++step)
        Tile(Matrices, 0, 0);
    return 2.0 * Steps * Passes * Depth * TileRows * TileColumns;
}

} // namespace MatrixNeonKernel
