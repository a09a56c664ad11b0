// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/MatrixKernels.h"

#include <immintrin.h>

namespace MatrixAvx2Kernel {

using namespace MatrixBlock;

namespace {

// A quarter of the tile, 4 rows of 12 columns, in 12 of the 16 YMM registers.
constexpr int QuarterRows = TileRows / 2;
constexpr int QuarterColumns = TileColumns / 2;
constexpr int Vectors = QuarterColumns / 4;

__attribute__((target("avx2,fma"))) void Quarter(const double* A, const double* B, double* C,
                                                 std::uint64_t* Sums) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d sums[QuarterRows][Vectors];
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            sums[row][vector] =
                _mm256_xor_pd(_mm256_load_pd(C + row * TileColumns + vector * 4), sign);
    }
    for (int k = 0; k < Depth; ++k) {
        const double* a = A + k * TileRows;
        const double* b = B + k * TileColumns;
        const __m256d b0 = _mm256_load_pd(b);
        const __m256d b1 = _mm256_load_pd(b + 4);
        const __m256d b2 = _mm256_load_pd(b + 8);
#pragma GCC unroll 4
        for (int row = 0; row < QuarterRows; ++row) {
            const __m256d element = _mm256_broadcast_sd(a + row);
            sums[row][0] = _mm256_fmadd_pd(element, b0, sums[row][0]);
            sums[row][1] = _mm256_fmadd_pd(element, b1, sums[row][1]);
            sums[row][2] = _mm256_fmadd_pd(element, b2, sums[row][2]);
        }
    }
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector) {
            const int at = row * TileColumns + vector * 4;
            __m256i* sum = reinterpret_cast<__m256i*>(Sums + at);
            _mm256_store_pd(C + at, sums[row][vector]);
            _mm256_store_si256(sum, _mm256_add_epi64(_mm256_load_si256(sum),
                                                     _mm256_castpd_si256(sums[row][vector])));
        }
    }
}

} // namespace

__attribute__((target("avx2,fma"))) void Step(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile) {
            for (int row = 0; row < TileRows; row += QuarterRows) {
                for (int column = 0; column < TileColumns; column += QuarterColumns)
                    Quarter(&Matrices.A[tile][0][row], &Matrices.B[panel][0][column],
                            &Matrices.C[tile][panel][row][column],
                            Matrices.Sums + row * TileColumns + column);
            }
        }
    }
}

} // namespace MatrixAvx2Kernel
