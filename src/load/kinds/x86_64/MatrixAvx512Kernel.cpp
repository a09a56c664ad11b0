// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/MatrixKernels.h"

#include <immintrin.h>

namespace MatrixAvx512Kernel {

using namespace MatrixBlock;

namespace {

// Eight doubles a vector: 24 columns make three vectors, and 8 rows of them the 24 sums. B's three
// vectors bring the count to 27 of the 32 ZMM registers.
constexpr int Vectors = TileColumns / 8;

using TTileSums = __m512d[TileRows][Vectors];

// The products over k of the whole tile, in 24 registers; A's element is broadcast from memory.
__attribute__((target("avx512f"), always_inline)) inline void
Multiply(const double* A, const double* B, TTileSums& Sums) {
    for (int k = 0; k < Depth; ++k) {
        const double* a = A + k * TileRows;
        const double* b = B + k * TileColumns;
        // These loads need 64-byte alignment. A row of B is 24 doubles, 192 bytes, so an aligned
        // start keeps every k aligned.
        const __m512d b0 = _mm512_load_pd(b);
        const __m512d b1 = _mm512_load_pd(b + 8);
        const __m512d b2 = _mm512_load_pd(b + 16);
#pragma GCC unroll 8
        for (int row = 0; row < TileRows; ++row) {
            const __m512d element = _mm512_set1_pd(a[row]);
            Sums[row][0] = _mm512_fmadd_pd(element, b0, Sums[row][0]);
            Sums[row][1] = _mm512_fmadd_pd(element, b1, Sums[row][1]);
            Sums[row][2] = _mm512_fmadd_pd(element, b2, Sums[row][2]);
        }
    }
}

// Does the whole tile in one go: it adds the old C to Sums, starts the sums from -C, runs the
// passes and writes the sums back. C becomes Passes times A * B minus its old value, so two calls
// cancel out but for rounding.
__attribute__((target("avx512f"))) void Tile(const double* A, const double* B, double* C,
                                             std::uint64_t* Sums) {
    const __m512i sign = _mm512_set1_epi64(std::int64_t(0x8000000000000000));
    TTileSums sums;
#pragma GCC unroll 8
    for (int row = 0; row < TileRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector) {
            const int at = row * TileColumns + vector * 8;
            const __m512i c = _mm512_load_si512(C + at);
            // This has to precede the final store, since it is the old C that is summed, as
            // wrapping integers and not as doubles.
            _mm512_store_si512(Sums + at, _mm512_add_epi64(_mm512_load_si512(Sums + at), c));
            // The sign is flipped by an integer XOR, because the floating-point XOR on ZMM needs
            // AVX512DQ and the target here is AVX512F alone.
            sums[row][vector] = _mm512_castsi512_pd(_mm512_xor_si512(c, sign));
        }
    }
    for (int pass = 0; pass < Passes; ++pass)
        Multiply(A, B, sums);
#pragma GCC unroll 8
    for (int row = 0; row < TileRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            _mm512_store_pd(C + row * TileColumns + vector * 8, sums[row][vector]);
    }
}

} // namespace

// Visits each tile of C once, holding a panel of B while the row tiles change. Sums is never
// cleared here, so it goes on accumulating across calls.
__attribute__((target("avx512f"))) void Step(TMatrices& Matrices) {
    for (int panel = 0; panel < ColumnPanels; ++panel) {
        for (int tile = 0; tile < RowTiles; ++tile)
            Tile(&Matrices.A[tile][0][0], &Matrices.B[panel][0][0], &Matrices.C[tile][panel][0][0],
                 Matrices.Sums);
    }
}

// The sums start at zero and stay in registers from step to step; only A and B are read, and
// Matrices is left unchanged.
__attribute__((target("avx512f"))) double Feed(const TMatrices& Matrices, std::uint32_t Steps) {
    TTileSums sums;
#pragma GCC unroll 8
    for (int row = 0; row < TileRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            sums[row][vector] = _mm512_setzero_pd();
    }
    for (std::uint32_t step = 0; step < Steps; ++step)
        Multiply(&Matrices.A[0][0][0], &Matrices.B[0][0][0], sums);
    __m512d sink = _mm512_setzero_pd();
#pragma GCC unroll 8
    for (int row = 0; row < TileRows; ++row) {
#pragma GCC unroll 3
        for (int vector = 0; vector < Vectors; ++vector)
            sink = _mm512_add_pd(sink, sums[row][vector]);
    }
    // Makes the total count as used; otherwise the loops above would have no visible effect and
    // could be removed.
    asm volatile("" : : "x"(sink));
    // Each k costs 2 * 8 * 24 = 384 operations, a multiply and an add for every element of the
    // tile.
    return 2.0 * Steps * Depth * TileRows * TileColumns;
}

// Repeats the first tile with its loads and stores of C and Sums, which Feed leaves out; Passes
// therefore enters the count here and not there.
double TileInL1(TMatrices& Matrices, std::uint32_t Steps) {
    for (std::uint32_t step = 0; step < Steps; ++step)
        Tile(&Matrices.A[0][0][0], &Matrices.B[0][0][0], &Matrices.C[0][0][0][0], Matrices.Sums);
    return 2.0 * Steps * Passes * Depth * TileRows * TileColumns;
}

} // namespace MatrixAvx512Kernel
