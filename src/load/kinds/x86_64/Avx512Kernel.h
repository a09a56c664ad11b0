// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

// Chains of x <- x * A + B (see FpChains) in fused multiply-adds of AVX-512's width, compiled
// for AVX-512F: they run only where the processor has it and the system saves the opmask and
// the whole ZMM registers.
struct TAvx512Kind {
    static constexpr TLoadKindId Id{5};
    static constexpr const char* Key = "avx512";
    static TKindSupport Support(const TCpuFeatures& Features) {
        if (!Features.Avx512F)
            return Lacks("This processor has no AVX-512");
        if (!Features.OsSavesZmm)
            return Lacks("The operating system does not save the AVX-512 registers");
        return {true, {}};
    }
    static const TLoadKind Descriptor;
};
