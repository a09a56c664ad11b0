/*
 * Advances 31 independent chains of x += x * growth, two doubles each. Run and Resume both pass
 * Advance to FpChains along with the kernel's shape, while Ceiling runs the same loop on constants
 * and returns how many operations it did.
 */
#include "load/kinds/aarch64/NeonKernel.h"

#include "load/kinds/FpChains.h"

#include <arm_neon.h>

namespace NeonKernel {

namespace {

// State is read as well as written: it holds the chains' bit patterns, chain 3 in words 6 and 7,
// and must be set before the call.
void Advance(const FpChains::TStart& Start, std::uint32_t Steps, std::uint64_t* State) {
    const float64x2_t growth = vsubq_f64(vld1q_f64(Start.A), vdupq_n_f64(1.0));
    float64x2_t x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = vreinterpretq_f64_u64(vld1q_u64(State + chain * Lanes));
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = vfmaq_f64(x[chain], x[chain], growth);
    }
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        vst1q_u64(State + chain * Lanes, vreinterpretq_u64_f64(x[chain]));
}

} // namespace

void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Run(Advance, Chains, Lanes, Seed, Steps, State);
}

void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Resume(Advance, Chains, Lanes, Seed, Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::GrowthReference(Seed, Steps, Chains, Lanes, State);
}

double Ceiling(std::uint32_t Steps) {
    // Small enough that x stays finite for any 32-bit count: 2^32 steps multiply it by about e^4,
    // or 55.
    const float64x2_t growth = vdupq_n_f64(0x1p-30);
    float64x2_t x[Chains];
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = vdupq_n_f64(1.0 + chain);
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        for (int chain = 0; chain < Chains; ++chain)
            x[chain] = vfmaq_f64(x[chain], x[chain], growth);
    }
    float64x2_t sink = vdupq_n_f64(0);
#pragma GCC unroll 32
    for (int chain = 0; chain < Chains; ++chain)
        sink = vaddq_f64(sink, x[chain]);
    // Counts as a use of the sum, so the compiler cannot drop the loop.
    asm volatile("" : : "w"(sink));
    // Converting Steps first keeps the product from wrapping at 32 bits; 2^20 steps give
    // 130,023,424.
    return double(Steps) * Chains * Lanes * 2;
}

} // namespace NeonKernel
