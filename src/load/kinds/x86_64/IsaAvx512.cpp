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
#pragma GCC target("avx512f,avx512cd")
// GCC 12 takes the undefined source register of the unmasked intrinsics for an uninitialised
// variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "load/kinds/IsaDriver.h"

namespace IsaAvx512 {

using namespace IsaSweep;

namespace {

// As the scalar fold (see Fold and Mix), the multiply on 32-bit halves.
inline __m512i FoldVector(__m512i Digest, __m512i Result) {
    return _mm512_rol_epi64(_mm512_xor_si512(Digest, Result), 29);
}

// A 64-bit low multiply would need AVX-512DQ, which the target line does not ask for. The factor
// is odd, so no difference between two digests is lost.
inline __m512i MixVector(__m512i Digest) {
    return _mm512_mullo_epi32(Digest, _mm512_set1_epi32(int(0x9E3779B1)));
}

// Needs a 64-byte boundary; the operand arrays and the table rows must keep to it.
inline __m512i Load(const std::uint64_t* Words) {
    return _mm512_load_si512(Words);
}

// What every rounding mode makes of a quotient and its conversion to integers, each mode named
// in the instruction rather than set in MXCSR.
template <int Mode> inline __m512i Rounded(__m512d X, __m512d Y) {
    const __m512d quotient = _mm512_div_round_pd(X, Y, Mode | _MM_FROUND_NO_EXC);
    // Op passes numbers from 1 up to but not including 2, so the quotient lies between 0.5 and 2
    // and the integer is 0, 1 or 2. A quotient of 1.5 gives 2 to nearest or upwards, and 1
    // downwards or towards zero.
    const __m256i integers = _mm512_cvt_roundpd_epi32(quotient, Mode | _MM_FROUND_NO_EXC);
    // The zero-extending cast matters: a plain cast leaves the upper half undefined, and the
    // digest could then change from run to run.
    return _mm512_xor_si512(_mm512_castpd_si512(quotient), _mm512_zextsi256_si512(integers));
}

inline __m512i Op(__m512i X, __m512i B) {
    const __m512i turned = _mm512_rol_epi64(X, 17);
    // The tables are bitwise: 0x96 is the XOR of all three inputs, and 0xCA takes the second
    // input's bit where the first has a one, the third's where it has a zero.
    const __m512i logic = _mm512_xor_si512(_mm512_ternarylogic_epi64(X, B, turned, 0x96),
                                           _mm512_ternarylogic_epi64(B, turned, X, 0xCA));
    // The low four bits of each lane of B are the index: 0 .. 7 pick from X, 8 .. 15 from the
    // turned copy.
    const __m512i permuted = _mm512_permutex2var_epi64(X, B, turned);
    const __mmask16 less = _mm512_cmplt_epu32_mask(X, B);
    const __mmask16 tested = _mm512_test_epi32_mask(X, turned);
    // Mask shifts drop what leaves the 16 bits. With less = 0x00FF and tested = 0xFFFF, the first
    // part is 0 and the second 0x07F8 | 0x07FF, so the mask is 0x07FF.
    const __mmask16 mask =
        _kxor_mask16(_kand_mask16(less, _knot_mask16(tested)),
                     _kor_mask16(_kshiftli_mask16(less, 3), _kshiftri_mask16(tested, 5)));
    // Packs the chosen lanes of B to the bottom and zeroes the rest: a mask of 0x07FF keeps
    // eleven. The expand does the reverse with bits 4 .. 11 of the mask, here 0x7F, and puts X's
    // first seven words in lanes 0 .. 6.
    const __m512i compressed = _mm512_maskz_compress_epi32(mask, B);
    const __m512i expanded = _mm512_maskz_expand_epi64(__mmask8(mask >> 4), X);
    // Each lane gets a bit for every earlier lane of equal value: 5, 9, 5 gives 0, 0 and 1. Cut to
    // four bits, the sixteen lanes nearly always hold a repeat; whole 32-bit values seldom would.
    const __m512i conflicts = _mm512_conflict_epi32(_mm512_and_si512(B, _mm512_set1_epi32(15)));
    const __m512i ones = _mm512_set1_epi64(0x3FF0000000000000);
    const __m512i fraction = _mm512_set1_epi64(0x000FFFFFFFFFFFFF);
    // 0xEA is (first AND second) OR third: the operand's fraction under the exponent of 1.0. Zero
    // divisors, infinities and NaNs therefore cannot reach the divisions.
    const __m512d x = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(X, fraction, ones, 0xEA));
    const __m512d y = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(B, fraction, ones, 0xEA));
    const __m512i rounded = _mm512_xor_si512(
        _mm512_add_epi64(Rounded<_MM_FROUND_TO_NEAREST_INT>(x, y),
                         Rounded<_MM_FROUND_TO_NEG_INF>(y, x)),
        _mm512_add_epi32(Rounded<_MM_FROUND_TO_POS_INF>(x, y), Rounded<_MM_FROUND_TO_ZERO>(y, x)));
    return _mm512_xor_si512(
        _mm512_add_epi64(_mm512_xor_si512(logic, permuted), _mm512_add_epi32(compressed, expanded)),
        _mm512_add_epi64(_mm512_add_epi32(conflicts, _mm512_set1_epi32(mask)), rounded));
}

} // namespace

// Sweeps two registers of eight operands against sixteen table words a step. The unchecked form
// XORs the results without turning or mixing them and ignores FlipAt.
template <bool Checked>
std::uint64_t Integers(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    TOperands operands;
    Draw(Seed, operands);
    __m512i x0 = Load(operands.Start), x1 = Load(operands.Start + 8);
    const __m512i step0 = Load(operands.Increment), step1 = Load(operands.Increment + 8);
    __m512i d0 = _mm512_setzero_si512(), d1 = _mm512_setzero_si512();
    for (std::uint32_t step = 0; step < Steps; ++step) {
        const std::uint64_t* row = Second(operands, step);
        const __m512i r0 = Op(x0, Load(row)), r1 = Op(x1, Load(row + 8));
        if constexpr (Checked) {
            d0 = FoldVector(d0, r0);
            d1 = FoldVector(d1, r1);
        } else {
            d0 = _mm512_xor_si512(d0, r0);
            d1 = _mm512_xor_si512(d1, r1);
        }
        x0 = _mm512_add_epi64(x0, step0);
        x1 = _mm512_add_epi64(x1, step1);
        if (Checked && step % MixSteps == MixSteps - 1) {
            d0 = MixVector(d0);
            d1 = MixVector(d1);
        }
        // Comes after the fold and the mix, so the flipped bit enters the next step's fold and
        // stays in the digest. With FlipAt at or past Steps the run is undisturbed.
        if (Checked && step == FlipAt)
            d0 = _mm512_xor_si512(d0, _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, 1));
    }
    // Both digests go to memory, on the 64-byte boundary the aligned stores need, and fold as
    // sixteen words into one result.
    alignas(64) std::uint64_t words[16];
    _mm512_store_si512(words, d0);
    _mm512_store_si512(words + 8, d1);
    return FoldState(words);
}

// Instantiated here, where the target line is in force, so that other sources can link to both
// forms without being compiled for AVX-512.
template std::uint64_t Integers<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Integers<false>(std::uint64_t, std::uint32_t, std::uint32_t);

} // namespace IsaAvx512
