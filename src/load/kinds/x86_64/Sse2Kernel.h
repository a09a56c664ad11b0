// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

// The floating-point kind of x86-64's baseline vector unit: chains of x <- x * A + B (see
// FpChains), the product rounded, then the sum, as SSE2 has no fused multiply-add.
struct TSse2Kind {
    static constexpr TLoadKindId Id{2};
    static constexpr const char* Key = "sse2";
    static TKindSupport Support(const TCpuFeatures& Features) {
        if (!Features.Sse2)
            return Lacks("This processor has no SSE2");
        return {true, {}};
    }
    static const TLoadKind Descriptor;
};
