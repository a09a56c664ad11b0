// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/Avx512Kernel.h"

#include "load/kinds/FpChains.h"
#include "load/kinds/KindKernel.h"

#include <immintrin.h>

namespace {

// One chain per ZMM register, all but the two that hold the chains' multiplier and addend.
constexpr int Chains = 30;
// Doubles in a 512-bit register. Chain c starts at word c * 8, so the 30 chains fill 240 words.
constexpr int Lanes = 8;
constexpr int Words = Chains * Lanes;

// The attribute turns AVX-512F on for this function alone, so the rest of the file stays runnable
// elsewhere, and the support check must come before a call. The two Start arrays need 64-byte
// alignment for their aligned loads; State may lie anywhere.
__attribute__((target("avx512f"))) void Advance(const FpChains::TStart& Start, std::uint32_t Steps,
                                                std::uint64_t* State) {
    const __m512d a = _mm512_load_pd(Start.A);
    const __m512d b = _mm512_load_pd(Start.B);
    __m512d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm512_castsi512_pd(_mm512_loadu_si512(State + chain * Lanes));
    // The order of the loops matters: one step of all 30 chains comes before the next step of the
    // first, which gives a chain's result time to arrive before it is needed again.
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm512_fmadd_pd(x[chain], a, b);
    }
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(State + chain * Lanes),
                            _mm512_castpd_si512(x[chain]));
}

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Run(Advance, Chains, Lanes, Seed, Steps, State);
}

void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Resume(Advance, Chains, Lanes, Seed, Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::FusedReference(Seed, Steps, Chains, Lanes, State);
}

// Measures the bare arithmetic: constants in place of the seed's operands, and no state kept.
// Chains start at 1 to 30 and grow by about 0.13% over BlockSteps, far from overflow.
__attribute__((target("avx512f"))) double Ceiling(std::uint32_t Steps) {
    const __m512d a = _mm512_set1_pd(1.0 + 0x1p-30);
    const __m512d b = _mm512_set1_pd(0x1p-30);
    __m512d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm512_set1_pd(1.0 + chain);
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm512_fmadd_pd(x[chain], a, b);
    }
    __m512d sink = _mm512_setzero_pd();
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        sink = _mm512_add_pd(sink, x[chain]);
    // Makes the sum count as used, and through it all the chains, so that the loop is not
    // optimised away.
    asm volatile("" : : "x"(sink));
    // A step is 30 * 8 * 2 = 480 operations. In 32-bit integers the product would wrap from
    // 8,947,849 steps on; as a double it does not.
    return double(Steps) * Chains * Lanes * 2;
}

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 4 GHz core.
constexpr std::uint32_t BlockSteps = 11 << 17;
// These hold for this chain count, lane count and BlockSteps together; the AVX2 kernel's values
// differ because its shape does.
constexpr std::uint64_t Pinned[] = {0xc98c4a27f639b940, 0x83645c2309717fdc, 0xe1df370df8279465,
                                    0xc397e9c88c2b86e9, 0xd06af4d5429df86e, 0xe0720e23987714cf,
                                    0xf01443c29d3e392a, 0x9615a1a36ff5b98f};

constexpr TKindKernel Kernel = {Words,  Lanes, 2,      "FLOP",    BlockSteps,
                                Pinned, Run,   Resume, Reference, Ceiling};

} // namespace

constinit const TLoadKind TAvx512Kind::Descriptor =
    OwnCodeKind<TAvx512Kind, Kernel>("AVX-512, checked", "AVX-512");
