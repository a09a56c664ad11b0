// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuFeatures.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks how raw CPUID registers and the XCR0 mask are turned into a set of CPU features. The
// first two tests pass made-up registers to FromCpuid, so their results do not depend on the
// processor. The last compares Detect() with the kernel's own list and is skipped where there is
// none.
TEST(CpuFeatures, EachCpuidBitSetsItsFeatureAlone) {
    const struct {
        const char* name;
        // Going by the bits set below, in this order: leaf 1 ECX, leaf 1 EDX, leaf 7 EBX and XCR0.
        TCpuidRegisters registers;
        bool TCpuFeatures::*feature;
    } cases[] = {
        {"SSE2", {0, 1U << 26, 0, 0}, &TCpuFeatures::Sse2},
        {"FMA", {1U << 12, 0, 0, 0}, &TCpuFeatures::Fma},
        {"AVX", {1U << 28, 0, 0, 0}, &TCpuFeatures::Avx},
        {"AVX2", {0, 0, 1U << 5, 0}, &TCpuFeatures::Avx2},
        {"AVX-512F", {0, 0, 1U << 16, 0}, &TCpuFeatures::Avx512F},
        {"YMM state", {1U << 27, 0, 0, 0x6}, &TCpuFeatures::OsSavesYmm},
    };
    // Each case goes through this whole list, so a bit that also sets a second feature is caught.
    constexpr bool TCpuFeatures::*all[] = {&TCpuFeatures::Sse2,       &TCpuFeatures::Avx,
                                           &TCpuFeatures::Avx2,       &TCpuFeatures::Fma,
                                           &TCpuFeatures::Avx512F,    &TCpuFeatures::Neon,
                                           &TCpuFeatures::OsSavesYmm, &TCpuFeatures::OsSavesZmm};
    for (const auto& c : cases) {
        const TCpuFeatures features = CpuFeatures::FromCpuid(c.registers);
        for (const auto feature : all)
            EXPECT_EQ(features.*feature, feature == c.feature) << c.name;
    }
}

TEST(CpuFeatures, RegisterStateCountsOnlyWhenTheSystemLetsXcr0BeRead) {
    // YMM needs XCR0 bits 1 and 2 (0x6); ZMM needs bits 5 to 7 (0xE0) as well. 0x67, 0xA7 and 0xC7
    // each lack one of the upper three and lose only ZMM, while 0xE3 lacks bit 2 and loses both.
    // Without OSXSAVE the mask counts for nothing.
    const struct {
        bool osxsave;
        std::uint64_t xcr0;
        bool ymm, zmm;
    } cases[] = {
        {true, 0xE7, true, true},  {true, 0x7, true, false},    {true, 0x67, true, false},
        {true, 0xA7, true, false}, {true, 0xC7, true, false},   {true, 0xE3, false, false},
        {true, 0x5, false, false}, {false, 0xE7, false, false}, {true, 0, false, false},
    };
    for (const auto& c : cases) {
        const TCpuFeatures features =
            CpuFeatures::FromCpuid({c.osxsave ? 1U << 27 : 0U, 0, 0, c.xcr0});
        EXPECT_EQ(features.OsSavesYmm, c.ymm) << std::hex << c.xcr0 << " " << c.osxsave;
        EXPECT_EQ(features.OsSavesZmm, c.zmm) << std::hex << c.xcr0 << " " << c.osxsave;
    }
}

// The kernel lists a vector extension only where it enabled the registers' state too.
TEST(CpuFeatures, ThisMachineAgreesWithTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    bool found = false;
    // Stops at the first processor's list, which is headed "flags" on x86 and "Features" on Arm.
    while (!found && std::getline(cpuinfo, line)) {
        const bool x86 = line.starts_with("flags");
        if (!x86 && !line.starts_with("Features"))
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string word; words >> word;)
            flags.insert(word);
        found = true;
    }
    if (!found)
        GTEST_SKIP() << "/proc/cpuinfo lists no flags";
    const TCpuFeatures& features = CpuFeatures::Detect();
    const auto has = [&](const char* flag) {
        return flags.contains(flag);
    };
    if (has("sse2")) {
        EXPECT_TRUE(features.Sse2);
        // The instruction bit and the register state are separate fields here, so they are joined
        // before comparing with the kernel's single flag.
        EXPECT_EQ(features.Fma && features.OsSavesYmm, has("fma"));
        EXPECT_EQ(features.Avx2 && features.OsSavesYmm, has("avx2"));
        EXPECT_EQ(features.Avx512F && features.OsSavesZmm, has("avx512f"));
        EXPECT_FALSE(features.Neon);
    } else {
        // The kernel's name for NEON on 64-bit Arm is asimd.
        EXPECT_EQ(features.Neon, has("asimd"));
        EXPECT_FALSE(features.Sse2 || features.Avx2 || features.Avx512F);
    }
}

} // namespace
