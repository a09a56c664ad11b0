// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>

// The arm64 floating-point kernel: one chain per vector register, all but the one that holds the
// chains' growth. Each step adds x * (A - 1) to x in place, the form of NEON's fused multiply-add,
// which every arm64 processor has.
struct TNeonKind {
    static constexpr TLoadKindId Id{3};
    static constexpr const char* Key = "neon";
    static TKindSupport Support(const TCpuFeatures& Features) {
        if (!Features.Neon)
            return Lacks("This processor has no NEON");
        return {true, {}};
    }
    static const TLoadKind Descriptor;
};

namespace NeonKernel {
constexpr int Chains = 31;
constexpr int Lanes = 2;
constexpr int Words = Chains * Lanes;
void Run(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
// Continues `Steps` steps from the chains in `State`, as Run leaves them; the seed gives the
// growth.
void Resume(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
void Reference(std::uint64_t Seed, std::uint32_t Steps, std::uint64_t* State);
double Ceiling(std::uint32_t Steps);
} // namespace NeonKernel
