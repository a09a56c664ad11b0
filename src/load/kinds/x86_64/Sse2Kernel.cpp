// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/Sse2Kernel.h"

#include "load/kinds/FpChains.h"
#include "load/kinds/KindKernel.h"

#include <emmintrin.h>

namespace {

// One chain per XMM register, all but the two that hold the chains' multiplier and addend.
constexpr int Chains = 14;
constexpr int Lanes = 2;
constexpr int Words = Chains * Lanes;

// No FMA in the baseline unit: the product is rounded, then the sum, exactly as the reference.
void Advance(const FpChains::TStart& Start, std::uint32_t Steps, std::uint64_t* State) {
    const __m128d a = _mm_load_pd(Start.A);
    const __m128d b = _mm_load_pd(Start.B);
    __m128d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm_castsi128_pd(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(State + chain * Lanes)));
    // The product can overwrite its chain's register, so 14 chains, a and b fit the 16 XMM
    // registers with no spare for a temporary.
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm_add_pd(_mm_mul_pd(x[chain], a), b);
    }
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(State + chain * Lanes),
                         _mm_castpd_si128(x[chain]));
}

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Run(Advance, Chains, Lanes, Seed, Steps, State);
}

void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Resume(Advance, Chains, Lanes, Seed, Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::UnfusedReference(Seed, Steps, Chains, Lanes, State);
}

double Ceiling(std::uint32_t Steps) {
    // The values creep up by about x * 2^-30 a step, far from overflow for any 32-bit step count.
    const __m128d a = _mm_set1_pd(1.0 + 0x1p-30);
    const __m128d b = _mm_set1_pd(0x1p-30);
    __m128d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm_set1_pd(1.0 + chain);
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm_add_pd(_mm_mul_pd(x[chain], a), b);
    }
    __m128d sink = _mm_setzero_pd();
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        sink = _mm_add_pd(sink, x[chain]);
    // Without a reader for the sum the compiler could remove the whole loop.
    asm volatile("" : : "x"(sink));
    // A multiply and an add count separately: 14 * 2 * 2 = 56 a step.
    return double(Steps) * Chains * Lanes * 2;
}

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 4 GHz core.
constexpr std::uint32_t BlockSteps = 5 << 19;
constexpr std::uint64_t Pinned[] = {0x783b1dd69f01f0ed, 0x9d088e5383e7ef61, 0x8e36ac143614e3cc,
                                    0xd6eea1d11ef68cf4, 0x8b3d2745492b603b, 0x0f712eeb4a804abf,
                                    0xdef5f1667b0017e0, 0xe047370d96a50f57};

constexpr TKindKernel Kernel = {Words,  Lanes, 2,      "FLOP",    BlockSteps,
                                Pinned, Run,   Resume, Reference, Ceiling};

} // namespace

constinit const TLoadKind TSse2Kind::Descriptor =
    OwnCodeKind<TSse2Kind, Kernel>("Floating point, checked", "Floating point");
