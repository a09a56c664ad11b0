// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"
#include "load/kinds/x86_64/IsaKernels.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>
#include <span>

// Everything below uses the extensions: the shared headers first, so that none of their inline
// functions is compiled for them.
#pragma GCC target("avx2,f16c")
// GCC 12 takes the undefined source register of the unmasked gathers for an uninitialised
// variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "load/kinds/IsaDriver.h"

namespace IsaAvx2 {

using namespace IsaSweep;

namespace {

// The digest's fold of a vector class, as the scalar one (see Fold and Mix): each 64-bit lane
// turned by three bytes each step, which comes round again after eight, and its 32-bit halves
// multiplied by an odd number after each eight.
constexpr std::uint32_t VectorMixSteps = 8;

// Byte i of the result is byte (i + 5) % 8 of the lane, a left turn by 24 bits: 0x1 becomes
// 0x1000000. The byte shuffle works within 128-bit halves, so the same sixteen indexes stand
// twice. Without the turn, the same wrong bit in two steps would cancel out in the XOR.
inline __m256i FoldVector(__m256i Digest, __m256i Result) {
    const __m256i turn = _mm256_setr_epi8(5, 6, 7, 0, 1, 2, 3, 4, 13, 14, 15, 8, 9, 10, 11, 12, 5,
                                          6, 7, 0, 1, 2, 3, 4, 13, 14, 15, 8, 9, 10, 11, 12);
    return _mm256_shuffle_epi8(_mm256_xor_si256(Digest, Result), turn);
}

// Multiplying by an odd number can be undone modulo 2^32, so two digests that differ still differ
// afterwards. It breaks the turn's cycle of eight steps, after which equal errors would meet in
// the same place and cancel. The halves are 32 bits because AVX2 has no 64-bit low multiply.
inline __m256i MixVector(__m256i Digest) {
    return _mm256_mullo_epi32(Digest, _mm256_set1_epi32(int(0x9E3779B1)));
}

// An aligned load: Words must lie on a 32-byte boundary, or the instruction faults.
inline __m256i Load(const std::uint64_t* Words) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(Words));
}

// Gives a register of results from one of first operands, X, the step's table words B, Row being
// their place, and the whole table.
using TOp = __m256i (*)(__m256i X, __m256i B, const std::uint64_t* Row, const std::uint64_t* Table);

// Runs Op over two registers of first operands, x0 and x1, which step by their own increments
// while the second operands come from the table. Op is a template argument, so its body can be
// inlined into the loop. Checked keeps an order-sensitive digest; otherwise the results are just
// XORed together, which costs little but lets errors cancel, and FlipAt has no effect.
template <bool Checked, TOp Op>
std::uint64_t SweepVectors(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    TOperands operands;
    Draw(Seed, operands);
    __m256i x0 = Load(operands.Start), x1 = Load(operands.Start + 4);
    const __m256i step0 = Load(operands.Increment), step1 = Load(operands.Increment + 4);
    __m256i d0 = _mm256_setzero_si256(), d1 = _mm256_setzero_si256();
    for (std::uint32_t step = 0; step < Steps; ++step) {
        const std::uint64_t* row = Second(operands, step);
        const __m256i r0 = Op(x0, Load(row), row, operands.Table);
        const __m256i r1 = Op(x1, Load(row + 4), row + 8, operands.Table);
        if constexpr (Checked) {
            d0 = FoldVector(d0, r0);
            d1 = FoldVector(d1, r1);
        } else {
            // The plain XOR still uses the results, so the compiler cannot drop the work being
            // measured.
            d0 = _mm256_xor_si256(d0, r0);
            d1 = _mm256_xor_si256(d1, r1);
        }
        x0 = _mm256_add_epi64(x0, step0);
        x1 = _mm256_add_epi64(x1, step1);
        // True at steps 7, 15, 23 and so on. A run whose length is no multiple of eight ends with
        // a few steps turned but not multiplied.
        if (Checked && step % VectorMixSteps == VectorMixSteps - 1) {
            d0 = MixVector(d0);
            d1 = MixVector(d1);
        }
        // Injects a one-bit error into the digest's lowest lane after that step's fold and mix.
        // The later turns, XORs and odd multiplies can all be undone, so the difference lasts to
        // the end of the loop. A FlipAt of Steps or more injects nothing.
        if (Checked && step == FlipAt)
            d0 = _mm256_xor_si256(d0, _mm256_set_epi64x(0, 0, 0, 1));
    }
    alignas(32) std::uint64_t words[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), d0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 4), d1);
    return FoldState(words);
}

// Puts one pair of operands through low, widening, signed, unsigned and pairwise multiplies. The
// 64-bit products read just the low half of each lane, hence the shifts by 32 that bring high
// halves down. The last one multiplies by B turned three bytes within each 128-bit half, so that
// its factors differ from those of the other products.
inline __m256i Multiply(__m256i X, __m256i B, const std::uint64_t*, const std::uint64_t*) {
    const __m256i low = _mm256_mullo_epi32(X, B);
    const __m256i wide = _mm256_mul_epu32(X, _mm256_srli_epi64(B, 32));
    const __m256i pairs = _mm256_madd_epi16(X, B);
    const __m256i signedWide = _mm256_mul_epi32(_mm256_srli_epi64(X, 32), B);
    const __m256i halves = _mm256_mulhi_epu16(X, _mm256_alignr_epi8(B, B, 3));
    return _mm256_xor_si256(_mm256_add_epi64(low, wide),
                            _mm256_add_epi32(_mm256_xor_si256(pairs, halves), signedWide));
}

// Moves bytes, words and halves about, within the 128-bit halves and across them, then joins the
// results by XORs and by adds of several widths. An index byte in B with its top bit set gives a
// zero byte, and the 32-bit permute reads the low three bits of each index.
inline __m256i Shuffle(__m256i X, __m256i B, const std::uint64_t*, const std::uint64_t*) {
    const __m256i bytes = _mm256_shuffle_epi8(X, B);
    const __m256i words = _mm256_permutevar8x32_epi32(X, B);
    // 0x4E picks quarters 2, 3, 0, 1, which swaps B's halves. The casts change the type alone, not
    // the bits.
    const __m256i quads = _mm256_castpd_si256(_mm256_permute4x64_pd(_mm256_castsi256_pd(B), 0x4E));
    // 0x21 takes X's high half as the low one and B's low half as the high one.
    const __m256i lanes = _mm256_permute2x128_si256(X, B, 0x21);
    const __m256i aligned = _mm256_alignr_epi8(X, B, 5);
    const __m256i unpacked =
        _mm256_xor_si256(_mm256_unpacklo_epi8(X, B), _mm256_unpackhi_epi32(B, X));
    // Packing saturates: a signed 32-bit 70000 becomes 32767, and a negative 16-bit value becomes
    // 0 in the unsigned pack.
    const __m256i packed = _mm256_add_epi16(_mm256_packs_epi32(X, B), _mm256_packus_epi16(B, X));
    return _mm256_xor_si256(
        _mm256_add_epi32(_mm256_xor_si256(bytes, words), _mm256_add_epi8(quads, lanes)),
        _mm256_add_epi64(aligned, _mm256_sub_epi16(unpacked, packed)));
}

// Gathers from the table, loads and stores under a mask of the first operand's signs.
inline __m256i Gather(__m256i X, __m256i B, const std::uint64_t* Row, const std::uint64_t* Table) {
    const auto* words = reinterpret_cast<const int*>(Table);
    const auto* doubles = reinterpret_cast<const double*>(Table);
    // The mask keeps the index within 0 .. 511, so the gather stays inside the first 2048 bytes of
    // the table. Any bits of X are thus a valid index, but the table must be at least 256 words
    // long.
    const __m256i gathered =
        _mm256_i32gather_epi32(words, _mm256_and_si256(X, _mm256_set1_epi32(511)), 4);
    // Takes the next eight bits, so that the two gathers read different places: for a lane of
    // 0x12345 the first index is 325 and this one 145. Eight-byte entries 0 .. 255 span the same
    // 2048 bytes.
    const __m128i index =
        _mm_and_si128(_mm256_castsi256_si128(_mm256_srli_epi32(X, 9)), _mm_set1_epi32(255));
    const __m256d reals = _mm256_i32gather_pd(doubles, index, 8);
    // Finite: the gathered words under the bits of a number within 1 .. 2.
    const __m256d ones = _mm256_castsi256_pd(
        _mm256_or_si256(_mm256_and_si256(B, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF)),
                        _mm256_set1_epi64x(0x3FF0000000000000)));
    // The AND with a number in 1 .. 2 clears the sign and the top exponent bit, so table words
    // that would read as infinity or NaN become finite before the sum.
    const __m256d sums = _mm256_hadd_pd(_mm256_and_pd(reals, ones), ones);
    // The mask is the top bit of each 32-bit lane of X; lanes where it is clear come back as zero.
    const __m256i loaded = _mm256_maskload_epi32(reinterpret_cast<const int*>(Row), X);
    alignas(32) int stored[8];
    // B goes in first, so that the lanes the masked store leaves alone hold defined values.
    // Reading back gives the gathered word where X's lane is negative and B's word elsewhere.
    _mm256_store_si256(reinterpret_cast<__m256i*>(stored), B);
    _mm256_maskstore_epi32(stored, gathered, X);
    const __m256i back = _mm256_load_si256(reinterpret_cast<const __m256i*>(stored));
    return _mm256_xor_si256(
        _mm256_add_epi32(_mm256_hadd_epi32(gathered, loaded), _mm256_castpd_si256(sums)),
        _mm256_sub_epi64(back, _mm256_hsub_epi16(loaded, B)));
}

inline __m256i HalfFloat(__m256i X, __m256i B, const std::uint64_t*, const std::uint64_t*) {
    // Exponents 2^-15 .. 2^16: half precision's subnormals and overflow among them.
    const __m256 singles = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(X, _mm256_set1_epi32(int(0x8FFFFFFF))), _mm256_set1_epi32(0x38000000)));
    // The four conversions name their rounding in the instruction, so the thread's rounding mode
    // does not matter. A value that fits a half exactly gives the same bits in all four; an
    // inexact one gives different bits for down and up.
    const __m128i nearest = _mm256_cvtps_ph(singles, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m128i down = _mm256_cvtps_ph(singles, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m128i up = _mm256_cvtps_ph(singles, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const __m128i zero = _mm256_cvtps_ph(singles, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    // Half-precision inputs with B's bits mixed in, special values included. A finite half widens
    // to a single exactly, so no rounding takes part here.
    const __m256 widened = _mm256_cvtph_ps(_mm_xor_si128(_mm256_castsi256_si128(B), down));
    return _mm256_xor_si256(
        _mm256_add_epi16(_mm256_set_m128i(up, nearest), _mm256_set_m128i(zero, down)),
        _mm256_castps_si256(widened));
}

} // namespace

template <bool Checked>
std::uint64_t Multiplies(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepVectors<Checked, Multiply>(Seed, Steps, FlipAt);
}
template <bool Checked>
std::uint64_t Shuffles(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepVectors<Checked, Shuffle>(Seed, Steps, FlipAt);
}
template <bool Checked>
std::uint64_t Gathers(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepVectors<Checked, Gather>(Seed, Steps, FlipAt);
}
template <bool Checked>
std::uint64_t HalfFloats(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepVectors<Checked, HalfFloat>(Seed, Steps, FlipAt);
}

// The templates' bodies stand in this source file, so callers elsewhere can link just to the forms
// instantiated here: a checked and a plain one for each class of instructions. A new class needs
// its own pair.
template std::uint64_t Multiplies<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Multiplies<false>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Shuffles<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Shuffles<false>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Gathers<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Gathers<false>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t HalfFloats<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t HalfFloats<false>(std::uint64_t, std::uint32_t, std::uint32_t);

} // namespace IsaAvx2
