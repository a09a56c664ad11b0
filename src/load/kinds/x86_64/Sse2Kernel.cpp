/*
 * Advances 14 independent pairs of doubles by x = x * a + b with SSE2, which every x86-64
 * processor has, so no function needs a target attribute. Run and Resume give Advance to FpChains,
 * which works on the 28 words of State. Reference uses the unfused version, because here the
 * product and the sum are each rounded.
 */
#include "load/kinds/FpChains.h"
#include "load/kinds/x86_64/X86Kernels.h"

#include <emmintrin.h>

namespace Sse2Kernel {

namespace {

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

} // namespace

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

} // namespace Sse2Kernel
