/*
 * Advances 14 independent vectors of four doubles by x = x * a + b, keeping them in registers for
 * the whole loop. Run and Resume pass this loop to FpChains as a callback with the unit's chain
 * and lane counts; Reference passes the same shape to the fused reference, since an FMA rounds
 * once. Ceiling runs the same arithmetic on fixed constants and leaves no state behind.
 */
#include "load/kinds/FpChains.h"
#include "load/kinds/x86_64/X86Kernels.h"

#include <immintrin.h>

namespace Avx2Kernel {

namespace {

__attribute__((target("avx2,fma"))) void Advance(const FpChains::TStart& Start, std::uint32_t Steps,
                                                 std::uint64_t* State) {
    // Start's arrays must be 32-byte aligned for these loads; State need not be. Chain 3 takes
    // words 12 to 15 of State, its doubles kept as raw bits.
    const __m256d a = _mm256_load_pd(Start.A);
    const __m256d b = _mm256_load_pd(Start.B);
    __m256d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm256_castsi256_pd(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(State + chain * Lanes)));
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

} // namespace

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Run(Advance, Chains, Lanes, Seed, Steps, State);
}

void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Resume(Advance, Chains, Lanes, Seed, Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::FusedReference(Seed, Steps, Chains, Lanes, State);
}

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
    // The empty asm counts as a reader of the sum, so the compiler cannot drop the loop as unused.
    asm volatile("" : : "x"(sink));
    // Two operations for each lane's FMA: 14 * 4 * 2 = 112 a step.
    return double(Steps) * Chains * Lanes * 2;
}

} // namespace Avx2Kernel
