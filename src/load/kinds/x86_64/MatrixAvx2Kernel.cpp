// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/MatrixKernels.h"

#include <immintrin.h>

namespace MatrixAvx2Kernel {

using namespace MatrixBlock;

namespace {

// A quarter of the tile, 4 rows of 12 columns, in 12 of the 16 YMM registers.
constexpr int QuarterRows = TileRows / 2;
constexpr int QuarterColumns = TileColumns / 2;
// Three vectors of four doubles a row make 12 sums; B's three vectors and the broadcast element
// fill the other four registers.
constexpr int Vectors = QuarterColumns / 4;

using TQuarterSums = __m256d[QuarterRows][Vectors];

// Adds the product of A's column k and B's row k to Sums for each k. Both inputs keep the full
// tile's stride, so a caller picks a quarter by offsetting the pointers alone.
__attribute__((target("avx2,fma"), always_inline)) inline void
Multiply(const double* A, const double* B, TQuarterSums& Sums) {
    for (int k = 0; k < Depth; ++k) {
        const double* a = A + k * TileRows;
        const double* b = B + k * TileColumns;
        // Aligned loads, which fault off a 32-byte boundary: B's start must be aligned, and the
        // offset of 12 columns, 96 bytes, keeps it so.
        const __m256d b0 = _mm256_load_pd(b);
        const __m256d b1 = _mm256_load_pd(b + 4);
        const __m256d b2 = _mm256_load_pd(b + 8);
#pragma GCC unroll 4
        for (int row = 0; row < QuarterRows; ++row) {
            const __m256d element = _mm256_broadcast_sd(a + row);
            Sums[row][0] = _mm256_fmadd_pd(element, b0, Sums[row][0]);
            Sums[row][1] = _mm256_fmadd_pd(element, b1, Sums[row][1]);
            Sums[row][2] = _mm256_fmadd_pd(element, b2, Sums[row][2]);
        }
    }
}

// Replaces C by Passes times A * B minus C. In exact arithmetic a second call restores the first
// C: with a product of 5, 2 becomes 3 and then 2 again, so the values do not grow however long the
// load runs.
__attribute__((target("avx2,fma"))) void Quarter(const double* A, const double* B, double* C,
                                                 std::uint64_t* Sums) {
    const __m256i sign = _mm256_set1_epi64x(std::int64_t(0x8000000000000000));
    TQuarterSums sums;
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector) {
            const int at = row * TileColumns + vector * 4;
            __m256i* sum = reinterpret_cast<__m256i*>(Sums + at);
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(C + at));
            // C's old bits are added as 64-bit integers, wrapping, before the store below replaces
            // them. Such a sum does not depend on the order of the tiles, as a floating-point one
            // would.
            _mm256_store_si256(sum, _mm256_add_epi64(_mm256_load_si256(sum), c));
            sums[row][vector] = _mm256_castsi256_pd(_mm256_xor_si256(c, sign));
        }
    }
    for (int pass = 0; pass < Passes; ++pass)
        Multiply(A, B, sums);
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            _mm256_store_pd(C + row * TileColumns + vector * 4, sums[row][vector]);
    }
}

// The row offset selects the half of A and the column offset the half of B. Sums has the size of
// one tile, and every tile adds to the same elements.
void Tile(TMatrices& Matrices, int RowTile, int Panel) {
    for (int row = 0; row < TileRows; row += QuarterRows) {
        for (int column = 0; column < TileColumns; column += QuarterColumns)
            Quarter(&Matrices.A[RowTile][0][row], &Matrices.B[Panel][0][column],
                    &Matrices.C[RowTile][Panel][row][column],
                    Matrices.Sums + row * TileColumns + column);
    }
}

} // namespace

// The panel is the outer loop, so one panel of B serves all row tiles before the next is touched.
// Each tile of C is updated once a call.
void Step(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile)
            Tile(Matrices, tile, panel);
    }
}

// Runs the multiply alone on the first quarter, with no load or store of C or Sums, and answers
// the floating-point operations done.
__attribute__((target("avx2,fma"))) double Feed(const TMatrices& Matrices, std::uint32_t Steps) {
    TQuarterSums sums;
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            sums[row][vector] = _mm256_setzero_pd();
    }
    for (std::uint32_t step = 0; step < Steps; ++step)
        Multiply(&Matrices.A[0][0][0], &Matrices.B[0][0][0], sums);
    __m256d sink = _mm256_setzero_pd();
#pragma GCC unroll 4
    for (int row = 0; row < QuarterRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            sink = _mm256_add_pd(sink, sums[row][vector]);
    }
    // The empty statement claims to read the total, without which the compiler could drop the
    // whole computation.
    asm volatile("" : : "x"(sink));
    // A fused multiply-add counts as two operations: 2 * 4 * 12 = 96 for each k. The leading 2.0
    // makes the product a double, so a large Steps cannot overflow.
    return 2.0 * Steps * Depth * QuarterRows * QuarterColumns;
}

// Works on one tile over and over and, unlike Feed, changes C and Sums.
double TileInL1(TMatrices& Matrices, std::uint32_t Steps) {
    for (std::uint32_t step = 0; step < Steps; ++step)
        Tile(Matrices, 0, 0);
    return 2.0 * Steps * Passes * Depth * TileRows * TileColumns;
}

} // namespace MatrixAvx2Kernel
