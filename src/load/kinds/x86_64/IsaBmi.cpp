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
#pragma GCC target("popcnt,lzcnt,bmi,bmi2,adx")

#include "load/kinds/IsaDriver.h"

namespace IsaBmi {

using namespace IsaSweep;

// The checked loop two lanes at a time, the bare one one: each the faster for it.
template <bool Checked>
std::uint64_t Bits(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    constexpr TLoop Loop = Checked ? TLoop{.Group = 2} : TLoop{.Group = 1};
    return SweepWords<Checked, Loop>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        const unsigned shift = unsigned(B >> 58);
        const std::uint64_t counts = _mm_popcnt_u64(A) | (_lzcnt_u64(A >> (B & 63)) << 8) |
                                     (_tzcnt_u64(B << (A & 63)) << 16) |
                                     (std::uint64_t(_lzcnt_u32(std::uint32_t(B))) << 24) |
                                     (std::uint64_t(_mm_popcnt_u32(std::uint32_t(A >> 32))) << 32);
        const std::uint64_t fields = _bextr_u64(A, unsigned(B) & 63, unsigned(B >> 8) & 63) ^
                                     std::rotl(_bzhi_u64(B, unsigned(A) & 63), 9) ^
                                     std::rotl(_andn_u64(A, B), 19);
        const std::uint64_t shifts = (A << shift) ^ std::rotl(B >> shift, 7) ^
                                     std::rotl(std::uint64_t(std::int64_t(A) >> shift), 13) ^
                                     std::rotr(A ^ B, 27);
        return _pdep_u64(A, B) ^ std::rotl(_pext_u64(B, A), 29) ^ std::rotl(counts, 37) ^
               std::rotl(fields, 45) ^ std::rotl(shifts, 51) ^
               std::rotl(__builtin_bswap64(A + B), 3);
    });
}

// MULX leaves the flags alone, so that ADCX and ADOX carry two chains through one sequence. The
// checked loop two lanes at a time, their digests held in registers, the bare one four: each the
// faster for it.
template <bool Checked>
std::uint64_t Carries(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt) {
    constexpr TLoop Loop = Checked ? TLoop{.Group = 2, .DigestsInRegisters = true} : TLoop{};
    return SweepWords<Checked, Loop>(Seed, Steps, FlipAt, [](std::uint64_t A, std::uint64_t B) {
        unsigned long long high = 0, crossHigh = 0;
        unsigned long long low = _mulx_u64(A, B, &high);
        unsigned long long cross = _mulx_u64(std::rotl(A, 32), B ^ A, &crossHigh);
        asm("xor %%eax, %%eax\n\t"
            "adcx %[cross], %[low]\n\t"
            "adox %[crossHigh], %[high]\n\t"
            "adcx %[b], %[high]\n\t"
            "adox %[a], %[low]\n\t"
            "adcx %[a], %[cross]\n\t"
            "adox %[b], %[crossHigh]"
            : [low] "+r"(low), [high] "+r"(high), [cross] "+r"(cross), [crossHigh] "+r"(crossHigh)
            : [a] "r"(A), [b] "r"(B)
            : "rax", "cc");
        return low ^ std::rotl(std::uint64_t(high), 16) ^ std::rotl(std::uint64_t(cross), 32) ^
               std::rotl(std::uint64_t(crossHigh), 48);
    });
}

template std::uint64_t Bits<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Bits<false>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Carries<true>(std::uint64_t, std::uint32_t, std::uint32_t);
template std::uint64_t Carries<false>(std::uint64_t, std::uint32_t, std::uint32_t);

} // namespace IsaBmi
