// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

// Chains of x <- x * A + B (see FpChains) in fused multiply-adds of AVX2's width, compiled for
// AVX2 and FMA: they run only where the processor has both and the system saves the YMM
// registers.
struct TAvx2Kind {
    static constexpr TLoadKindId Id{4};
    static constexpr const char* Key = "avx2";
    static TKindSupport Support(const TCpuFeatures& Features) {
        if (!Features.Avx || !Features.Avx2)
            return Lacks("This processor has no AVX2");
        if (!Features.Fma)
            return Lacks("This processor has no FMA");
        if (!Features.OsSavesYmm)
            return Lacks("The operating system does not save the AVX registers");
        return {true, {}};
    }
    static const TLoadKind Descriptor;
};
