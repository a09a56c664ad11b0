// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaDriver.h"
#include "load/kinds/x86_64/IsaKernels.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace {

using namespace IsaSweep;

// Nonzero, and a signed one never -1, so that no divide faults. Two lanes at a time, which the
// bare loop runs faster with too.
template <bool Checked>
std::uint64_t Divides(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    constexpr TLoop Loop{.Group = 2};
    return SweepWords<Checked, Loop>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // The shift by B's own low six bits spreads the divisors over all magnitudes: a shift of 0
        // keeps 64 bits, one of 60 leaves four. The OR with 1 keeps a divisor that was shifted
        // down to zero from faulting.
        const std::uint64_t d = (B >> (B & 63)) | 1;
        const auto d32 = std::uint32_t((B >> 32) >> (B & 31)) | 1;
        // The shift is at least 1, so the top bit is clear and s cannot be negative. The OR with 2
        // makes it 2 or more, so negating it cannot overflow and sd is at most -2 or at least 2.
        // The lowest 64-bit value divided by -1, which faults as zero does, therefore cannot come
        // up.
        const auto s = std::int64_t((B >> (((B >> 8) & 63) | 1)) | 2);
        const std::int64_t sd = (B & 64) != 0 ? -s : s;
        // The mask clears the sign bit that the narrowing could set: s = 0x100000002 gives
        // 0x80000001 after the shift, 1 after the mask and 3 after the OR. This divisor is thus
        // always positive and at least 2; negative 32-bit operands come from the dividend alone.
        const std::int32_t sd32 = std::int32_t(std::uint32_t(s >> 1) & 0x7FFFFFFF) | 2;
        const auto sa = std::int64_t(A);
        const auto sa32 = std::int32_t(A >> 16);
        // Each quotient is paired with the remainder of the same operands, at its own rotation so
        // that equal errors in two results do not simply cancel. The signed 32-bit results pass
        // through uint32_t first: a quotient of -1 enters as 0xFFFFFFFF, without its sign spread
        // over the upper half.
        return (A / d) ^ std::rotl(A % d, 11) ^
               std::rotl(std::uint64_t(std::uint32_t(A) / d32), 23) ^
               std::rotl(std::uint64_t(std::uint32_t(A >> 32) % d32), 37) ^
               std::rotl(std::uint64_t(sa / sd), 41) ^ std::rotl(std::uint64_t(sa % sd), 47) ^
               std::rotl(std::uint64_t(std::uint32_t(sa32 / sd32)), 53) ^
               std::rotl(std::uint64_t(std::uint32_t(sa32 % sd32)), 59);
    });
}

// MUL and IMUL for the wide products, ADD/ADC and SUB/SBB for the 128-bit sum and difference:
// in 128-bit arithmetic, which the compiler keeps in registers, where _addcarry_u64 would store
// each word to memory. The checked loop two lanes at a time, the bare one four: each the faster
// for it.
template <bool Checked>
std::uint64_t Multiplies(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    constexpr TLoop Loop = Checked ? TLoop{.Group = 2} : TLoop{};
    return SweepWords<Checked, Loop>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const TUnsigned128 product = TUnsigned128(A) * B;
        // B's halves are swapped so that the signed multiply gets another operand than the
        // unsigned one. Two 64-bit signed factors give at most 2^126 in magnitude, so the product
        // cannot overflow.
        const auto signedProduct = TSigned128(std::int64_t(A)) * std::int64_t(std::rotl(B, 32));
        // Added as unsigned, where a carry out of bit 127 wraps; the same overflow in signed
        // arithmetic would be undefined.
        const TUnsigned128 sum = product + TUnsigned128(signedProduct);
        // B is the upper word and A the lower one, so a low word of sum smaller than A borrows
        // from the upper word: low words 0 and 1 leave all ones below and take one more from
        // above.
        const TUnsigned128 difference = sum - ((TUnsigned128(B) << 64) | A);
        return std::uint64_t(difference) ^ std::rotl(std::uint64_t(difference >> 64), 17) ^
               std::rotl(std::uint64_t(product >> 64), 31);
    });
}

// The results enter the digest as raw bits rather than as numbers, so that a quotient or root
// wrong in its last place alone still changes it.
template <bool Checked>
std::uint64_t DividesReal(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const double x = Real(A), y = Real(B);
        const float fx = Single(std::uint32_t(A >> 20)), fy = Single(std::uint32_t(B >> 7));
        // The set intrinsics take the highest lane first: the low lane divides y by x, the high
        // one x by y.
        const __m128d quotients = _mm_div_pd(_mm_set_pd(x, y), _mm_set_pd(y, x));
        const __m128d roots = _mm_sqrt_pd(_mm_set_pd(Positive(A ^ B), Positive(B)));
        const __m128 singles = _mm_div_ps(_mm_set_ps(fx, fy, fx, -fy),
                                          _mm_set_ps(fy, fx, Single(std::uint32_t(A)), fx));
        // The AND-NOT with -0.0 clears each sign bit, for the quotients may be negative, as with
        // -fy over fx in the lowest lane, and the root of a negative number is a NaN whatever its
        // operand was.
        const __m128 singleRoots = _mm_sqrt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0F), singles));
        const __m128i q = _mm_castpd_si128(quotients), r = _mm_castpd_si128(roots);
        const __m128i sq = _mm_castps_si128(singles), sr = _mm_castps_si128(singleRoots);
        // The move to a general register reads the low 64 bits only, so each vector is read twice,
        // the second time with its upper half brought down.
        return std::uint64_t(_mm_cvtsi128_si64(q)) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(q, q))), 7) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(r)), 19) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(r, r))), 29) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(sq)), 37) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sq, sq))), 43) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(sr)), 53) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sr, sr))), 59);
    });
}

// A quarter of the block in each rounding mode, MXCSR's own left as it was.
template <bool Checked>
std::uint64_t Conversions(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    // The steps of SweepWords are taken apart here, because the rounding mode has to change within
    // the block: the operands are drawn and the lanes started once, and the lanes then carry their
    // digests through all four parts.
    TOperands operands;
    Draw(Seed, operands);
    TLanes lanes = Start(operands);
    const unsigned saved = _mm_getcsr();
    for (unsigned mode = 0; mode < 4; ++mode) {
        // Bits 13 and 14 of MXCSR choose the rounding: 0 to nearest, 1 down, 2 up, 3 toward zero.
        // Mode 2 sets 0x4000; the exception masks and the other bits stay as saved.
        _mm_setcsr((saved & ~0x6000U) | (mode << 13));
        // Each part ends where the next begins, so that no step is lost or run twice even where
        // Steps is not a multiple of four: 10 steps split at 2, 5 and 7. The product is 32 bits
        // wide, so Steps must stay below 2^30.
        Advance<Checked>(
            operands, lanes, Steps * mode / 4, Steps * (mode + 1) / 4, FlipAt,
            [](std::uint64_t A, std::uint64_t B) {
                const __m128d x = _mm_set_sd(Real(A));
                // This conversion rounds by the mode in MXCSR, the next one truncates in every
                // mode. The two therefore differ for 2.5 rounded up, 3 against 2, and agree in
                // mode 3.
                const auto i = std::uint64_t(_mm_cvtsd_si64(x));
                const auto t = std::uint64_t(_mm_cvttsd_si64(x));
                const __m128d d = _mm_cvtsi64_sd(x, std::int64_t(B));
                const __m128 f = _mm_cvtsd_ss(_mm_setzero_ps(), x);
                const __m128 g = _mm_cvtsi64_ss(f, std::int64_t(A ^ B));
                const __m128d back = _mm_cvtss_sd(d, g);
                // The lanes take the current rounding too. One beyond the 32-bit range, as g is
                // for a large A ^ B, becomes 0x80000000, which is a defined result and as good for
                // the digest as any other.
                const __m128i packed = _mm_cvtps_epi32(
                    _mm_set_ps(Single(std::uint32_t(B)), Single(std::uint32_t(B >> 32)),
                               _mm_cvtss_f32(f), _mm_cvtss_f32(g)));
                return i ^ std::rotl(t, 13) ^
                       std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_castpd_si128(d))), 23) ^
                       std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_castpd_si128(back))), 31) ^
                       std::rotl(std::uint64_t(_mm_cvtsi128_si64(packed)), 41) ^
                       std::rotl(
                           std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed))),
                           53);
            });
    }
    // The loop leaves rounding toward zero behind, which would change later floating-point work on
    // this thread. The saved word also brings back the exception flags as they stood before the
    // conversions.
    _mm_setcsr(saved);
    return FoldState(lanes.Digest);
}

template <bool Checked>
std::uint64_t Compares(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const __m128d x = _mm_set_pd(Real(A), Real(B));
        const __m128d y = _mm_set_pd(Real(std::rotl(B, 32)), Real(std::rotl(A, 32)));
        // The operand order matters: for two zeros of opposite sign, or a NaN, these instructions
        // answer their second operand. The scalar forms below take y first and so go the other way
        // round.
        const __m128d low = _mm_min_pd(x, y), high = _mm_max_pd(x, y);
        const __m128d less = _mm_cmplt_pd(x, y);
        // A maximum built from the compare mask: y where x is less, otherwise x. With x = 3 and y
        // = 5 the mask is all ones and 5 is chosen, as high has it.
        const __m128d chosen = _mm_or_pd(_mm_and_pd(less, y), _mm_andnot_pd(less, x));
        const __m128d lowScalar = _mm_min_sd(y, x), highScalar = _mm_max_sd(y, x);
        const __m128i a = _mm_castpd_si128(_mm_sub_pd(high, low));
        // The scalar subtraction works on the low lane only. The upper lane passes through from
        // highScalar, which has it from y, so the upper sum is chosen plus y.
        const __m128i b = _mm_castpd_si128(_mm_add_pd(chosen, _mm_sub_sd(highScalar, lowScalar)));
        // Bits 0 and 1 come from the packed compare, bits 2 and 3 from the scalar ones, which ask
        // the same question from both sides. Without NaNs the value is 15 where the low x is below
        // the low y, otherwise 3.
        const auto ordered = std::uint64_t(_mm_movemask_pd(_mm_cmple_pd(low, y)) |
                                           (_mm_comilt_sd(x, y) << 2) | (_mm_comigt_sd(y, x) << 3));
        return std::uint64_t(_mm_cvtsi128_si64(a)) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a))), 17) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(b)), 29) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b))), 43) ^
               std::rotl(ordered, 59);
    });
}

// An x87 register's 80 bits, the exponent's word turned above the mantissa's low bits.
std::uint64_t Extended(long double Value) {
    // Zeroed first, since the copy fills only two of the second word's eight bytes.
    std::uint64_t words[2] = {};
    // Ten bytes, not sizeof: the rest of a long double is padding with no defined content, which
    // would make equal values give unequal digests.
    std::memcpy(words, &Value, 10);
    return words[0] ^ std::rotl(words[1], 47);
}

template <bool Checked>
std::uint64_t X87Arithmetic(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // The shift leaves a 53-bit integer that is never negative. Adding it in long double can
        // fill mantissa bits that a double does not have.
        const long double x = Real(A) + (long double)(std::int64_t(B >> 11));
        const long double y = Real(B);
        long double sum = 0, product = 0, quotient = 0, remainder = 0, root = 0;
        // The popping forms take two stack registers and leave one, so st(1) is named as clobbered
        // to keep the compiler's view of the x87 stack right. FPREM and FSQRT below pop nothing
        // and need no clobber.
        asm("faddp" : "=t"(sum) : "0"(x), "u"(y) : "st(1)");
        asm("fmulp" : "=t"(product) : "0"(sum), "u"(y) : "st(1)");
        asm("fdivrp" : "=t"(quotient) : "0"(x), "u"(product) : "st(1)");
        // Where the exponents lie 64 or more apart, a partial remainder: as exactly defined.
        asm("fprem" : "=t"(remainder) : "0"(product), "u"(y));
        asm("fsqrt" : "=t"(root) : "0"(product < 0 ? -product : product));
        return Extended(quotient) ^ std::rotl(Extended(remainder), 21) ^
               std::rotl(Extended(root), 42);
    });
}

template <bool Checked>
std::uint64_t X87Transcendental(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const long double x = Real(A), y = Positive(B);
        // Within -1 .. 1, as F2XM1 takes it.
        const long double unit = std::bit_cast<double>((A & 0x800FFFFFFFFFFFFF) | (0x3FEULL << 52));
        long double sine = 0, cosine = 0, tangent = 0, arc = 0, power = 0, logarithm = 0;
        asm("fsin" : "=t"(sine) : "0"(x));
        asm("fcos" : "=t"(cosine) : "0"(y));
        // FPTAN pushes 1.0 above the tangent. Popping it brings the tangent to the top and leaves
        // the stack as deep as the constraints say.
        asm("fptan\n\tfstp %%st(0)" : "=t"(tangent) : "0"(x));
        // The arctangent of y / x, the quadrant taken from both signs; FPATAN pops one operand.
        asm("fpatan" : "=t"(arc) : "0"(x), "u"(y) : "st(1)");
        // The exponent field is fixed and A gives sign and fraction, so the magnitude runs from
        // 0.5 to just below 1. A zero A gives 0.5 and the result 2^0.5 - 1, about 0.414.
        asm("f2xm1" : "=t"(power) : "0"(unit));
        // This computes x times the base-2 logarithm of y; y is the operand drawn through
        // Positive, because a negative one has no logarithm.
        asm("fyl2x" : "=t"(logarithm) : "0"(y), "u"(x) : "st(1)");
        return Extended(sine) ^ std::rotl(Extended(cosine), 11) ^ std::rotl(Extended(tangent), 23) ^
               std::rotl(Extended(arc), 34) ^ std::rotl(Extended(power), 45) ^
               std::rotl(Extended(logarithm), 56);
    });
}

// RCPPS and RSQRTPS promise only a bound on the relative error, so their bits may differ between
// processor models, unlike the correctly rounded divides and roots of DividesReal.
template <bool Checked>
std::uint64_t Approximations(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const __m128 x = _mm_set_ps(Single(std::uint32_t(A)), Single(std::uint32_t(A >> 32)),
                                    Single(std::uint32_t(B)), Single(std::uint32_t(B >> 32)));
        const __m128i reciprocal = _mm_castps_si128(_mm_rcp_ps(x));
        const __m128i root = _mm_castps_si128(_mm_rsqrt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0F), x)));
        // Two scalar approximations chained, the sign bit masked off before the root. The set
        // clears the upper lanes, so the 64 bits read below hold one result under a zero word.
        const __m128i scalar = _mm_castps_si128(
            _mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(Single(std::uint32_t(A ^ B) & 0x7FFFFFFF)))));
        return std::uint64_t(_mm_cvtsi128_si64(reciprocal)) ^
               std::rotl(
                   std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(reciprocal, reciprocal))),
                   13) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(root)), 29) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(root, root))), 41) ^
               std::rotl(std::uint64_t(_mm_cvtsi128_si64(scalar)), 53);
    });
}

// SSE2 and x87 belong to every x86-64 processor, so there is nothing to ask.
bool Base(const TCpuFeatures&) {
    return true;
}

// LZCNT and TZCNT must be checked, not tried: a processor without them runs the same encodings as
// BSR and BSF and gives other results instead of faulting.
bool HasBits(const TCpuFeatures& Features) {
    return Features.Popcnt && Features.Lzcnt && Features.Bmi1 && Features.Bmi2;
}
// MULX comes with BMI2, ADCX and ADOX with ADX.
bool HasCarries(const TCpuFeatures& Features) {
    return Features.Bmi2 && Features.Adx;
}
bool HasStrings(const TCpuFeatures& Features) {
    return Features.Sse42;
}
// The processor's support is not enough: unless the system has enabled the YMM state, AVX
// instructions fault.
bool HasAvx2(const TCpuFeatures& Features) {
    return Features.Avx && Features.Avx2 && Features.OsSavesYmm;
}
bool HasHalfFloats(const TCpuFeatures& Features) {
    return HasAvx2(Features) && Features.F16c;
}
// As for YMM, the system must have enabled the ZMM state as well.
bool HasAvx512(const TCpuFeatures& Features) {
    return Features.Avx512F && Features.Avx512Cd && Features.OsSavesZmm;
}

// The base set first: its classes take the pinned seeds. Steps for about 2 to 5 ms a block.
constexpr TClass X86Classes[] = {
    {"integer divide", Base, false, 3 << 15, Divides<true>, Divides<false>},
    {"integer multiply and carry", Base, false, 3 << 17, Multiplies<true>, Multiplies<false>},
    {"floating-point divide and square root", Base, false, 1 << 17, DividesReal<true>,
     DividesReal<false>},
    {"floating-point conversion", Base, false, 3 << 16, Conversions<true>, Conversions<false>},
    {"floating-point compare, minimum and maximum", Base, false, 1 << 17, Compares<true>,
     Compares<false>},
    {"x87 arithmetic", Base, false, 1 << 15, X87Arithmetic<true>, X87Arithmetic<false>},
    {"x87 transcendental", Base, true, 1 << 12, X87Transcendental<true>, X87Transcendental<false>},
    {"reciprocal approximation", Base, true, 1 << 17, Approximations<true>, Approximations<false>},
    {"bit manipulation", HasBits, false, 1 << 17, IsaBmi::Bits<true>, IsaBmi::Bits<false>},
    {"wide multiply and carry chains", HasCarries, false, 3 << 17, IsaBmi::Carries<true>,
     IsaBmi::Carries<false>},
    {"CRC32 and string compare", HasStrings, false, 3 << 15, IsaStrings::Strings<true>,
     IsaStrings::Strings<false>},
    {"vector integer multiply", HasAvx2, false, 1 << 20, IsaAvx2::Multiplies<true>,
     IsaAvx2::Multiplies<false>},
    {"vector shuffle", HasAvx2, false, 1 << 19, IsaAvx2::Shuffles<true>, IsaAvx2::Shuffles<false>},
    {"gather, masked move and horizontal add", HasAvx2, false, 1 << 17, IsaAvx2::Gathers<true>,
     IsaAvx2::Gathers<false>},
    {"half-precision conversion", HasHalfFloats, false, 3 << 18, IsaAvx2::HalfFloats<true>,
     IsaAvx2::HalfFloats<false>},
    {"AVX-512 integer and embedded rounding", HasAvx512, false, 3 << 16, IsaAvx512::Integers<true>,
     IsaAvx512::Integers<false>},
};

// Seeds 0 .. 4 run the exact classes of the base set, the tests recompute them in scalar code.
constexpr std::uint64_t X86Pinned[] = {0xbbbcf61804668cc9, 0x90342dfb060d7acc, 0x21bf2177885567c8,
                                       0xeff7f0fd85b21107, 0xae56e52d5f5c7329};

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const IsaSweep::TClass> IsaSweep::Classes() {
    return X86Classes;
}

// Built at compile time, so that other static initialisers may read it in any order.
constinit const TLoadKind TIsaKind::Descriptor = IsaSweep::Descriptor(X86Pinned);
