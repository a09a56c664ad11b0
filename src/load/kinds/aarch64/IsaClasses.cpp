// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"

#include <arm_acle.h>
#include <arm_neon.h>
#include <bit>
#include <cstdint>
#include <span>

// The CRC32 class's instructions; the shared headers first, so that none of their inline
// functions is compiled for them.
#pragma GCC target("+crc")

#include "load/kinds/IsaDriver.h"

namespace {

using namespace IsaSweep;

// Lane 0 is the low 64 bits. The classes below read their vectors through Low and High alone, so
// the lane order there fixes their results.
inline std::uint64_t Low(uint64x2_t Value) {
    return vgetq_lane_u64(Value, 0);
}
inline std::uint64_t High(uint64x2_t Value) {
    return vgetq_lane_u64(Value, 1);
}

// Nonzero, and a signed one never -1, so that no divide faults.
template <bool Checked>
std::uint64_t Divides(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // Shifting B by its own low six bits spreads the divisors over every width: a count of 0
        // keeps all 64 bits, and one of 60 leaves at most 15. The low bit set afterwards keeps a
        // divisor that was shifted down to nothing from being zero.
        const std::uint64_t d = (B >> (B & 63)) | 1;
        const auto d32 = std::uint32_t((B >> 32) >> (B & 31)) | 1;
        // The shift is at least 1, so the sign bit is clear and s is positive, and the bit set
        // after it makes s at least 2. Negated it is then at most -2, so neither zero nor the
        // overflowing quotient of the lowest integer by -1 can come up.
        const auto s = std::int64_t((B >> (((B >> 8) & 63) | 1)) | 2);
        // Bit 6 of B picks the sign; neither shift count above reads that bit, so the sign does
        // not depend on the divisor's width.
        const std::int64_t sd = (B & 64) != 0 ? -s : s;
        // The mask clears the sign bit of the 32-bit value, so this divisor is positive, from 2 to
        // the largest 32-bit integer. Only the dividend brings negative cases here.
        const std::int32_t sd32 = std::int32_t(std::uint32_t(s >> 1) & 0x7FFFFFFF) | 2;
        const auto sa = std::int64_t(A);
        const auto sa32 = std::int32_t(A >> 16);
        // Each quotient and remainder gets a rotation of its own, so that the same wrong bit in
        // two of them does not cancel in the XOR. The signed 32-bit results pass through an
        // unsigned type first; widened directly, a negative one would fill the upper half with
        // ones and change the result.
        return (A / d) ^ std::rotl(A % d, 11) ^
               std::rotl(std::uint64_t(std::uint32_t(A) / d32), 23) ^
               std::rotl(std::uint64_t(std::uint32_t(A >> 32) % d32), 37) ^
               std::rotl(std::uint64_t(sa / sd), 41) ^ std::rotl(std::uint64_t(sa % sd), 47) ^
               std::rotl(std::uint64_t(std::uint32_t(sa32 / sd32)), 53) ^
               std::rotl(std::uint64_t(std::uint32_t(sa32 % sd32)), 59);
    });
}

// UMULH and SMULH for the high words, ADDS/ADCS and SUBS/SBCS for the 128-bit sum and difference.
template <bool Checked>
std::uint64_t Multiplies(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // A is widened before the multiply; a product of two 64-bit words would lose its high
        // half.
        const TUnsigned128 product = TUnsigned128(A) * B;
        // B is rotated by half a word because the signed and the unsigned product of the same
        // factors agree in their low 64 bits, and the second multiply would then add little. The
        // product of two signed 64-bit words always fits 128 bits.
        const TSigned128 signedProduct =
            TSigned128(std::int64_t(A)) * std::int64_t(std::rotl(B, 32));
        // Unsigned, so that the sum wraps modulo 2^128 where a signed one would be undefined. The
        // carry out of the low word has to reach the high one, as the borrow does in the
        // difference below.
        const TUnsigned128 sum = product + TUnsigned128(signedProduct);
        const TUnsigned128 difference = sum - ((TUnsigned128(B) << 64) | A);
        // The product's low word is not folded in by itself: it reaches the result through the sum
        // and the difference.
        return std::uint64_t(difference) ^ std::rotl(std::uint64_t(difference >> 64), 17) ^
               std::rotl(std::uint64_t(product >> 64), 31);
    });
}

// The lanes as the x86-64 class has them, so that both families pin the same results.
template <bool Checked>
std::uint64_t DividesReal(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const double x = Real(A), y = Real(B);
        const float fx = Single(std::uint32_t(A >> 20)), fy = Single(std::uint32_t(B >> 7));
        // The low lane comes first in vcombine, so lane 0 is y / x and lane 1 is x / y. Swapping
        // the arguments would move the quotients to other rotations below and change the pinned
        // results.
        const float64x2_t quotients = vdivq_f64(vcombine_f64(vdup_n_f64(y), vdup_n_f64(x)),
                                                vcombine_f64(vdup_n_f64(x), vdup_n_f64(y)));
        const float64x2_t roots =
            vsqrtq_f64(vcombine_f64(vdup_n_f64(Positive(B)), vdup_n_f64(Positive(A ^ B))));
        // The lanes come out as -fy / fx, fx over the single made from A's low half, fy / fx, and
        // fx / fy.
        const float dividends[4] = {-fy, fx, fy, fx};
        const float divisors[4] = {fx, Single(std::uint32_t(A)), fx, fy};
        const float32x4_t singles = vdivq_f32(vld1q_f32(dividends), vld1q_f32(divisors));
        // Lanes 0 and 2 hold one quotient with opposite signs, so without the absolute value one
        // of the two roots would be of a negative number and give a NaN.
        const float32x4_t singleRoots = vsqrtq_f32(vabsq_f32(singles));
        const uint64x2_t q = vreinterpretq_u64_f64(quotients), r = vreinterpretq_u64_f64(roots);
        const uint64x2_t sq = vreinterpretq_u64_f32(singles);
        const uint64x2_t sr = vreinterpretq_u64_f32(singleRoots);
        // The fold takes bit patterns, not values, so a difference in the last place or in a
        // zero's sign changes the result. IEEE 754 rounds division and square root correctly,
        // which is what lets two processor families agree to the bit.
        return Low(q) ^ std::rotl(High(q), 7) ^ std::rotl(Low(r), 19) ^ std::rotl(High(r), 29) ^
               std::rotl(Low(sq), 37) ^ std::rotl(High(sq), 43) ^ std::rotl(Low(sr), 53) ^
               std::rotl(High(sr), 59);
    });
}

// Every rounding mode named in the instruction: to nearest even, down, up, toward zero, to
// nearest away.
template <bool Checked>
std::uint64_t Conversions(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const double x = Real(A);
        const float f = Single(std::uint32_t(B));
        // The five modes part on halves and negatives: 2.5 gives 2, 2, 3, 2 and 3 in the order
        // below, and -2.5 gives -2, -3, -2, -2 and -3. Values out of range saturate and a NaN
        // gives zero, where a plain C++ cast would be undefined.
        const auto nearest = std::uint64_t(vcvtnd_s64_f64(x));
        const auto down = std::uint64_t(vcvtmd_s64_f64(x));
        const auto up = std::uint64_t(vcvtpd_s64_f64(x));
        const auto zero = std::uint64_t(vcvtd_s64_f64(x));
        const auto away = std::uint64_t(vcvtad_s64_f64(x));
        // The signed result goes through an unsigned 32-bit type so that its sign does not spill
        // into the upper half. For -2.5 the lower half is -2, or 0xFFFFFFFE, and the upper half is
        // 0, since the unsigned conversion saturates negatives at zero.
        const std::uint64_t singles =
            std::uint32_t(vcvtns_s32_f32(f)) | (std::uint64_t(vcvtms_u32_f32(f)) << 32);
        // One signed and one unsigned 64-bit conversion, each of which rounds when the integer
        // needs more than the 53 bits of a double.
        const double widened = double(std::int64_t(B)) + double(std::uint64_t(A ^ B));
        const float narrowed = vget_lane_f32(vcvt_f32_f64(vdupq_n_f64(x)), 0);
        return nearest ^ std::rotl(down, 9) ^ std::rotl(up, 18) ^ std::rotl(zero, 27) ^
               std::rotl(away, 36) ^ std::rotl(singles, 45) ^ std::rotl(Bits(widened), 54) ^
               std::rotl(Bits(narrowed, f), 5);
    });
}

template <bool Checked>
std::uint64_t Compares(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const float64x2_t x = vcombine_f64(vdup_n_f64(Real(B)), vdup_n_f64(Real(A)));
        const float64x2_t y =
            vcombine_f64(vdup_n_f64(Real(std::rotl(A, 32))), vdup_n_f64(Real(std::rotl(B, 32))));
        // These forms return the number when the other operand is a quiet NaN, while the plain
        // minimum and maximum used for the choice below return the NaN.
        const float64x2_t low = vminnmq_f64(x, y), high = vmaxnmq_f64(x, y);
        const uint64x2_t greater = vcgtq_f64(x, y);
        // For ordered numbers both branches come to the value of y: with x = 3 and y = 1 the mask
        // picks the minimum, 1, and with x = 1 and y = 3 the maximum, 3. A wrong mask, minimum or
        // maximum therefore shows as x in place of y.
        const float64x2_t chosen = vbslq_f64(greater, vminq_f64(x, y), vmaxq_f64(x, y));
        const uint64x2_t a = vreinterpretq_u64_f64(vsubq_f64(high, low));
        const uint64x2_t b = vreinterpretq_u64_f64(vaddq_f64(chosen, low));
        // For ordered numbers both compares hold and each lane is all ones. In the fold the two
        // lanes then cancel to zero, while a single lane that fails sets every bit of that term.
        const uint64x2_t ordered = vandq_u64(vcleq_f64(low, y), vcgeq_f64(high, x));
        return Low(a) ^ std::rotl(High(a), 17) ^ std::rotl(Low(b), 29) ^ std::rotl(High(b), 43) ^
               std::rotl(Low(ordered) ^ std::rotl(High(ordered), 1), 59);
    });
}

template <bool Checked>
std::uint64_t Bits(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // The count of leading zeros is undefined for zero, hence the low bit set, which changes
        // the count for a zero operand only. The counts cannot overlap: at most 63 in the first
        // byte, 31 in the second and 64 from bit 16 up.
        const std::uint64_t counts = std::uint64_t(__builtin_clzll(A | 1)) |
                                     (std::uint64_t(__builtin_clz(std::uint32_t(B) | 1)) << 8) |
                                     (std::uint64_t(vaddv_u8(vcnt_u8(vcreate_u8(A ^ B)))) << 16);
        // Both variable shifts mask their counts to 0 through 63, since a shift by 64 or more is
        // undefined.
        return __rbitll(A) ^ std::rotl(__builtin_bswap64(B), 13) ^
               std::rotl(std::uint64_t(__builtin_bswap32(std::uint32_t(A >> 16))), 29) ^
               std::rotl(counts, 41) ^ std::rotl(A << (B & 63), 53) ^ ((B >> (A & 63)) & ~A);
    });
}

template <bool Checked>
std::uint64_t Crcs(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        // One checksum runs through three operand widths: it starts from A's low half and takes in
        // the eight bytes of B, then the four of A's high half, then B's top byte. Each call feeds
        // the next, so an error in an early one carries on to the end.
        const std::uint32_t crc = __crc32b(
            __crc32w(__crc32d(std::uint32_t(A), B), std::uint32_t(A >> 32)), std::uint8_t(B >> 56));
        const std::uint32_t castagnoli = __crc32cd(std::uint32_t(B), A ^ B);
        // The two checksums fill separate halves of the word, so they need no rotation to be kept
        // apart.
        return crc | (std::uint64_t(castagnoli) << 32);
    });
}

template <bool Checked>
std::uint64_t Approximations(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const float values[4] = {Single(std::uint32_t(A)), Single(std::uint32_t(A >> 32)),
                                 Single(std::uint32_t(B)), Single(std::uint32_t(B >> 32))};
        const float32x4_t x = vld1q_f32(values);
        const float32x4_t reciprocal = vrecpeq_f32(x);
        // The estimate for a negative number would be a NaN, so it is taken of the absolute value.
        const float32x4_t root = vrsqrteq_f32(vabsq_f32(x));
        // This computes 2 - x * reciprocal, the factor of a Newton step, which is close to 1 when
        // the estimate is good: for x = 4 the estimate is about 0.25 and the factor about 1.
        const float32x4_t step = vrecpsq_f32(x, reciprocal);
        const uint64x2_t r = vreinterpretq_u64_f32(reciprocal), s = vreinterpretq_u64_f32(root);
        // The second factor is (3 - x * root) / 2, with x keeping its sign: for x = 4 and a root
        // of about 0.5 it is about 0.5, and for x = -4 about 2.5.
        const uint64x2_t t = vreinterpretq_u64_f32(vmulq_f32(step, vrsqrtsq_f32(x, root)));
        return Low(r) ^ std::rotl(High(r), 13) ^ std::rotl(Low(s), 27) ^ std::rotl(High(s), 39) ^
               std::rotl(Low(t) ^ std::rotl(High(t), 7), 51);
    });
}

template <bool Checked>
std::uint64_t Permutes(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const uint8x16_t x = vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(A), vcreate_u64(B)));
        const uint8x16_t y =
            vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(B ^ A), vcreate_u64(std::rotl(A, 29))));
        // Indexes past the table's 16 bytes give zero, as TBL defines.
        const uint8x16_t looked = vqtbl1q_u8(x, vandq_u8(y, vdupq_n_u8(31)));
        // The operands swap places between the two halves of the zip, and again in the unzip
        // below, so that each instruction sees both x and y in either position.
        const uint8x16_t zipped = veorq_u8(vzip1q_u8(x, y), vzip2q_u8(y, x));
        const uint8x16_t unzipped = vaddq_u8(vuzp1q_u8(x, y), vuzp2q_u8(y, x));
        // Bytes 5 to 15 of x, followed by bytes 0 to 4 of y.
        const uint8x16_t extracted = vextq_u8(x, y, 5);
        // The sums and differences are by byte and wrap modulo 256, with no carry into the next
        // byte, so a misplaced byte stays in its own place until the fold.
        const uint64x2_t r =
            vreinterpretq_u64_u8(veorq_u8(vaddq_u8(looked, zipped), vsubq_u8(unzipped, extracted)));
        const uint64x2_t reversed = vreinterpretq_u64_u8(vrev64q_u8(looked));
        return Low(r) ^ std::rotl(High(r), 23) ^ std::rotl(Low(reversed) + High(reversed), 47);
    });
}

template <bool Checked>
std::uint64_t VectorMultiplies(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    return SweepWords<Checked>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const uint32x4_t x =
            vreinterpretq_u32_u64(vcombine_u64(vcreate_u64(A), vcreate_u64(std::rotl(B, 17))));
        const uint32x4_t y =
            vreinterpretq_u32_u64(vcombine_u64(vcreate_u64(B), vcreate_u64(A ^ B)));
        // Each 32-bit lane keeps the low half of x * y plus x times y's neighbour in the pair: x =
        // {2, 3} and y = {5, 7} give 10 + 14 = 24 and 21 + 15 = 36.
        const uint32x4_t low = vmlaq_u32(vmulq_u32(x, y), x, vrev64q_u32(y));
        // The widening products cross the halves: the unsigned one takes x's low pair with y's
        // high pair, and the signed one the other two, so between them they use every lane. A
        // 64-bit result holds any product of two 32-bit lanes.
        const uint64x2_t wide = vmull_u32(vget_low_u32(x), vget_high_u32(y));
        const int64x2_t signedWide = vmull_s32(vreinterpret_s32_u32(vget_high_u32(x)),
                                               vreinterpret_s32_u32(vget_low_u32(y)));
        const uint64x2_t l = vreinterpretq_u64_u32(low);
        const uint64x2_t s = vreinterpretq_u64_s64(signedWide);
        return Low(l) ^ std::rotl(High(l), 11) ^ std::rotl(Low(wide), 23) ^
               std::rotl(High(wide), 35) ^ std::rotl(Low(s), 47) ^ std::rotl(High(s), 59);
    });
}

// Takes the features only to fit the table, for the classes that need nothing beyond what every
// arm64 processor has.
bool Base(const TCpuFeatures&) {
    return true;
}
bool HasCrc32(const TCpuFeatures& Features) {
    return Features.Crc32;
}

// The base set first: its classes take the pinned seeds, the first three as long as on x86-64.
constexpr TClass Arm64Classes[] = {
    {"integer divide", Base, false, 3 << 15, Divides<true>, Divides<false>},
    {"integer multiply and carry", Base, false, 3 << 17, Multiplies<true>, Multiplies<false>},
    {"floating-point divide and square root", Base, false, 1 << 17, DividesReal<true>,
     DividesReal<false>},
    {"floating-point conversion", Base, false, 1 << 16, Conversions<true>, Conversions<false>},
    {"floating-point compare, minimum and maximum", Base, false, 1 << 17, Compares<true>,
     Compares<false>},
    {"bit manipulation", Base, false, 1 << 17, Bits<true>, Bits<false>},
    {"reciprocal approximation", Base, true, 1 << 16, Approximations<true>, Approximations<false>},
    {"table lookup and permute", Base, false, 1 << 17, Permutes<true>, Permutes<false>},
    {"vector integer multiply", Base, false, 1 << 17, VectorMultiplies<true>,
     VectorMultiplies<false>},
    {"CRC32", HasCrc32, false, 1 << 17, Crcs<true>, Crcs<false>},
};

// Seeds 0 .. 2 run the classes that both families compute alike; the tests recompute them in
// scalar code.
constexpr std::uint64_t Arm64Pinned[] = {0xbbbcf61804668cc9, 0x90342dfb060d7acc,
                                         0x21bf2177885567c8};

} // namespace

// The span views the constant table above, which lasts as long as the program, so a caller may
// keep it.
std::span<const IsaSweep::TClass> IsaSweep::Classes() {
    return Arm64Classes;
}

// With constinit the build fails if this needs code at start-up, so the descriptor is ready before
// any other file's initializers run.
constinit const TLoadKind TIsaKind::Descriptor = IsaSweep::Descriptor(Arm64Pinned);
