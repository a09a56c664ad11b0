// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CpuFeatures.h"

// Plays a processor with the given features while it lives; by default nothing beyond the
// x86-64 and arm64 baselines.
class PlainProcessor {
public:
    PlainProcessor() : PlainProcessor(TCpuFeatures{.Sse2 = true, .Neon = true}) {}
    explicit PlainProcessor(const TCpuFeatures& Features) {
        CpuFeatures::OverrideForTesting(Features);
    }
    ~PlainProcessor() { CpuFeatures::OverrideForTesting(std::nullopt); }
    PlainProcessor(const PlainProcessor&) = delete;
    PlainProcessor& operator=(const PlainProcessor&) = delete;
};
