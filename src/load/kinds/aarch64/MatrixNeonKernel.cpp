// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/aarch64/MatrixNeonKernel.h"

#include <arm_neon.h>

namespace MatrixNeonKernel {

using namespace MatrixBlock;

namespace {

// A sixth of the tile, 4 rows of 8 columns, in 16 of the 32 vector registers.
constexpr int PartRows = TileRows / 2;
constexpr int PartColumns = TileColumns / 3;
constexpr int Vectors = PartColumns / 2;

void Part(const double* A, const double* B, double* C, std::uint64_t* Sums) {
    float64x2_t sums[PartRows][Vectors];
#pragma GCC unroll 4
    for (int row = 0; row < PartRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            sums[row][vector] = vnegq_f64(vld1q_f64(C + row * TileColumns + vector * 2));
    }
    for (int k = 0; k < Depth; ++k) {
        const double* a = A + k * TileRows;
        const double* b = B + k * TileColumns;
        float64x2_t columns[Vectors];
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector)
            columns[vector] = vld1q_f64(b + vector * 2);
#pragma GCC unroll 4
        for (int row = 0; row < PartRows; ++row) {
            const float64x2_t element = vdupq_n_f64(a[row]);
#pragma GCC unroll 4
            for (int vector = 0; vector < Vectors; ++vector)
                sums[row][vector] = vfmaq_f64(sums[row][vector], element, columns[vector]);
        }
    }
#pragma GCC unroll 4
    for (int row = 0; row < PartRows; ++row) {
#pragma GCC unroll 4
        for (int vector = 0; vector < Vectors; ++vector) {
            const int at = row * TileColumns + vector * 2;
            vst1q_f64(C + at, sums[row][vector]);
            vst1q_u64(Sums + at,
                      vaddq_u64(vld1q_u64(Sums + at), vreinterpretq_u64_f64(sums[row][vector])));
        }
    }
}

} // namespace

void Step(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile) {
            for (int row = 0; row < TileRows; row += PartRows) {
                for (int column = 0; column < TileColumns; column += PartColumns)
                    Part(&Matrices.A[tile][0][row], &Matrices.B[panel][0][column],
                         &Matrices.C[tile][panel][row][column],
                         Matrices.Sums + row * TileColumns + column);
            }
        }
    }
}

} // namespace MatrixNeonKernel
