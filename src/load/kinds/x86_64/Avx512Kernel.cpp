/*
 * Advances 30 independent vectors of eight doubles by a fused x = x * a + b, which with the
 * multiplier and addend fills all 32 ZMM registers. The chains live in State as 240 words between
 * calls, and Advance loads them, steps them and stores them back. FpChains drives it for Run and
 * Resume, and Reference asks for the fused scalar result of the same shape.
 */
#include "load/kinds/FpChains.h"
#include "load/kinds/x86_64/X86Kernels.h"

#include <immintrin.h>

namespace Avx512Kernel {

namespace {

__attribute__((target("avx512f"))) void Advance(const FpChains::TStart& Start, std::uint32_t Steps,
                                                std::uint64_t* State) {
    const __m512d a = _mm512_load_pd(Start.A);
    const __m512d b = _mm512_load_pd(Start.B);
    __m512d x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = _mm512_castsi512_pd(_mm512_loadu_si512(State + chain * Lanes));
    // A chain waits only for its own last result, so the FMAs of different chains can overlap in
    // the pipeline.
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

__attribute__((target("avx512f"))) double Ceiling(std::uint32_t Steps) {
    // A multiplier this close to 1 keeps the values finite: 2^30 steps scale them by about e, and
    // even 2^32 by only about 55.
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
    asm volatile("" : : "x"(sink));
    // As double before multiplying, so a large step count cannot overflow: 480 operations a step.
    return double(Steps) * Chains * Lanes * 2;
}

} // namespace Avx512Kernel
