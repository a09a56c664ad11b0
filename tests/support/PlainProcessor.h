#pragma once

#include "platform/os/CpuFeatures.h"

// Plays a processor with nothing beyond the x86-64 and arm64 baselines while it lives.
class PlainProcessor {
public:
    PlainProcessor() {
        TCpuFeatures features;
        features.Sse2 = true;
        features.Neon = true;
        CpuFeatures::OverrideForTesting(features);
    }
    ~PlainProcessor() { CpuFeatures::OverrideForTesting(std::nullopt); }
    PlainProcessor(const PlainProcessor&) = delete;
    PlainProcessor& operator=(const PlainProcessor&) = delete;
};
