// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaSweep.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/SplitMix.h"
#include "load/kinds/x86_64/IsaKernels.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>
#include <span>

// SSE4.2 alone, as the class asks of the processor: a processor of that age lacks the bit
// instructions that the compiler would otherwise pick for the shifts and rotates.
#pragma GCC target("sse4.2")

#include "load/kinds/IsaDriver.h"

namespace IsaStrings {

using namespace IsaSweep;

// Two lanes at a time, which the bare loop runs faster with too; the checked one's digests held
// in registers.
template <bool Checked>
std::uint64_t Strings(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    constexpr TLoop Loop{.Group = 2, .DigestsInRegisters = Checked};
    return SweepWords<Checked, Loop>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const std::uint64_t crc =
            _mm_crc32_u8(_mm_crc32_u32(std::uint32_t(_mm_crc32_u64(A, B)), std::uint32_t(B >> 32)),
                         std::uint8_t(A >> 56));
        // Bytes of the seed's words, some of them zero, where an implicit string ends.
        const __m128i x = _mm_set_epi64x(std::int64_t(A), std::int64_t(B & (B >> 3)));
        const __m128i y = _mm_set_epi64x(std::int64_t(B ^ (A << 5)), std::int64_t(A | B));
        const int length = int(A & 15) + 1, other = int(B & 15) + 1;
        const std::uint64_t found =
            std::uint64_t(_mm_cmpistri(x, y, _SIDD_UBYTE_OPS | _SIDD_CMP_EQUAL_ANY)) |
            (std::uint64_t(
                 _mm_cmpistri(x, y, _SIDD_UBYTE_OPS | _SIDD_CMP_RANGES | _SIDD_MOST_SIGNIFICANT))
             << 5) |
            (std::uint64_t(_mm_cmpistri(y, x, _SIDD_UWORD_OPS | _SIDD_CMP_EQUAL_ORDERED)) << 10) |
            (std::uint64_t(
                 _mm_cmpestri(x, length, y, other,
                              _SIDD_SBYTE_OPS | _SIDD_CMP_EQUAL_EACH | _SIDD_NEGATIVE_POLARITY))
             << 15) |
            (std::uint64_t(_mm_cmpestri(y, other, x, length, _SIDD_UBYTE_OPS | _SIDD_CMP_RANGES))
             << 20);
        return crc ^ std::rotl(found, 32);
    });
}

template std::uint64_t Strings<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Strings<false>(std::uint64_t, std::uint32_t, std::uint32_t);

} // namespace IsaStrings
