// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/aarch64/NeonKernel.h"

#include "load/kinds/FpChains.h"
#include "load/kinds/KindKernel.h"

#include <arm_neon.h>

namespace NeonKernel {

namespace {

// Multiplies every chain by A, Steps times, as x + x * (A - 1). In this form the addend and the
// result share a register, so 31 chains and the growth fill the 32 vector registers exactly; one
// more chain would spill.
void Advance(const FpChains::TStart& Start, std::uint32_t Steps, std::uint64_t* State) {
    const float64x2_t growth = vsubq_f64(vld1q_f64(Start.A), vdupq_n_f64(1.0));
    float64x2_t x[Chains];
#pragma GCC unroll 32
    // Chain c lives in words 2c and 2c + 1, so chain 5 is words 10 and 11; the store at the end
    // keeps the same layout, which lets Resume go on from it.
    for (int chain = 0; chain < Chains; ++chain)
        x[chain] = vreinterpretq_f64_u64(vld1q_u64(State + chain * Lanes));
    for (std::uint32_t step = 0; step < Steps; ++step) {
#pragma GCC unroll 32
        // A chain waits only for its own last step, so the processor can overlap the multiply-adds
        // of different chains.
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

// Goes through the same Advance as Run, so a block split in two takes the same steps as a whole
// one.
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::Resume(Advance, Chains, Lanes, Seed, Steps, State);
}

void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State) {
    FpChains::GrowthReference(Seed, Steps, Chains, Lanes, State);
}

double Ceiling(std::uint32_t Steps) {
    // The growth is small enough that no step count overflows: even 2^32 steps multiply a chain by
    // about e^4, or 55, and the largest starts at 31.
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
    // Keeps the chains' sum alive, without which the compiler could remove the whole loop.
    asm volatile("" : : "w"(sink));
    // Each step counts 31 * 2 * 2 = 124 operations, a multiply and an add for every lane.
    return double(Steps) * Chains * Lanes * 2;
}

} // namespace NeonKernel

namespace {

// Each seed's folded result after a whole block, from the scalar reference (the tests
// recompute them). A block takes about 5 ms on a 3 GHz core with two FMA pipes.
constexpr std::uint32_t BlockSteps = 1 << 20;
// These depend on the number of chains and lanes and on BlockSteps, so a change to any of them
// means computing the values again.
constexpr std::uint64_t Pinned[] = {0x06bc881f2413468e, 0x6c1f9868394b3aad, 0xab89f1323191f957,
                                    0xc6c05528d14331a4, 0x437cfd65a648f29c, 0xf69fcbec4b623eaa,
                                    0xc8096a102a11ecbd, 0x997eafcfb54846ca};

constexpr TKindKernel Kernel = {NeonKernel::Words,
                                NeonKernel::Lanes,
                                2,
                                "FLOP",
                                BlockSteps,
                                Pinned,
                                NeonKernel::Run,
                                NeonKernel::Resume,
                                NeonKernel::Reference,
                                NeonKernel::Ceiling};

} // namespace

constinit const TLoadKind TNeonKind::Descriptor =
    OwnCodeKind<TNeonKind, Kernel>("Floating point, checked", "Floating point");
