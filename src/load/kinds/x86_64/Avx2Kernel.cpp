// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/x86_64/Avx2Kernel.h"

#include "load/kinds/FpChains.h"
#include "load/kinds/KindKernel.h"

#include <immintrin.h>

namespace {

// One chain per YMM register, all but the two that hold the chains' multiplier and addend.
constexpr int Chains = 14;
// Doubles in a 256-bit register. Chain c keeps its state in words c * 4 to c * 4 + 3, so chain 13
// ends at word 55 of the 56.
constexpr int Lanes = 4;
constexpr int Words = Chains * Lanes;

// State goes in and comes out as raw bits, so a later call can carry on from where this one
// stopped. Start.A and Start.B are loaded aligned and need 32-byte alignment; State does not.
__attribute__((target("avx2,fma"))) void Advance(const FpChains::TStart& Start, std::uint32_t Steps,
                                                 std::uint64_t* State) {
    const __m256d a = _mm256_load_pd(Start.A);
    const __m256d b = _mm256_load_pd(Start.B);
    __m256d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm256_castsi256_pd(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(State + chain * Lanes)));
    // A chain's step waits for its own last one, but the chains do not wait for each other, so
    // their multiply-adds overlap. The unroll count exceeds 14, so the inner loop can unroll whole
    // and x stay in registers.
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm256_fmadd_pd(x[chain], a, b);
    }
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(State + chain * Lanes),
                            _mm256_castpd_si256(x[chain]));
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

// The same multiply-adds with fixed operands and no state to load or store. In exact terms x + 1
// grows by a factor of 1 + 2^-30 a step, about 0.3% over BlockSteps, so the values stay finite.
__attribute__((target("avx2,fma"))) double Ceiling(std::uint32_t Steps) {
    const __m256d a = _mm256_set1_pd(1.0 + 0x1p-30);
    const __m256d b = _mm256_set1_pd(0x1p-30);
    __m256d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm256_set1_pd(1.0 + chain);
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = _mm256_fmadd_pd(x[chain], a, b);
    }
    __m256d sink = _mm256_setzero_pd();
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        sink = _mm256_add_pd(sink, x[chain]);
    // An empty instruction that claims to read the sum: without it the compiler could drop the
    // whole loop as unused.
    asm volatile("" : : "x"(sink));
    // Steps turns double first, so the product cannot wrap at 32 bits. A step is 14 * 4 * 2 = 112
    // operations.
    return double(Steps) * Chains * Lanes * 2;
}

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 4 GHz core.
constexpr std::uint32_t BlockSteps = 3 << 20;
// Tied to Chains, Lanes, BlockSteps and the single rounding of a fused multiply-add: a change to
// one of them calls for new values.
constexpr std::uint64_t Pinned[] = {0x3bd571ef11c4771d, 0xc10f9e76b726bd77, 0xea7c0539f46673dd,
                                    0x6d1fc83ed44ed41d, 0xa9114a22875ca553, 0xf747d8610685993e,
                                    0x3391018f2b8b8ddd, 0x69c2b2ad15111787};

constexpr TKindKernel Kernel = {Words,  Lanes, 2,      "FLOP",    BlockSteps,
                                Pinned, Run,   Resume, Reference, Ceiling};

} // namespace

constinit const TLoadKind TAvx2Kind::Descriptor =
    OwnCodeKind<TAvx2Kind, Kernel>("AVX2 + FMA, checked", "AVX2 + FMA");
