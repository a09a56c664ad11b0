// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuFeatures.h"

#include <optional>

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <fstream>
#include <string>
#include <sys/auxv.h>
#endif

namespace {

// Finds out which instruction set extensions the processor has and which vector registers the
// system saves. On x86-64, Ask passes the raw CPUID and XCR0 values to FromCpuid, which only
// decodes them and so also works on registers made up by a caller. On 64-bit ARM it asks the
// kernel and compares the designs of the cores. Detect keeps the first result and returns it
// unless an override is set.
constexpr bool Bit(std::uint64_t Value, int Index) {
    return (Value >> Index) & 1U;
}

constexpr std::uint64_t YmmState = 0x6;  // SSE and AVX
constexpr std::uint64_t ZmmState = 0xE0; // opmask, ZMM_Hi256, Hi16_ZMM

#if defined(__aarch64__)
// The main ID register of every CPU: implementer, part and revision of its design.
bool MixedCoreDesigns() {
    std::string first;
    // Counts upwards until a file cannot be read, which means that no design differed so far. A
    // missing file for CPU 0 therefore also gives false.
    for (int cpu = 0;; ++cpu) {
        std::ifstream file("/sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                           "/regs/identification/midr_el1");
        std::string midr;
        if (!(file >> midr))
            return false;
        if (cpu == 0)
            first = midr;
        else if (midr != first)
            return true;
    }
}
#endif

TCpuFeatures Ask() {
    TCpuFeatures features;
#if defined(__x86_64__)
    TCpuidRegisters registers;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // These calls return 0 for a leaf the processor does not have; its registers then keep their
    // initial values.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        registers.Leaf1Ecx = ecx;
        registers.Leaf1Edx = edx;
    }
    // Leaf 7 is divided into subleaves, so the call has to name one, here 0.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        registers.Leaf7Ebx = ebx;
        registers.Leaf7Edx = edx;
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        registers.Extended1Ecx = ecx;
    if (Bit(registers.Leaf1Ecx, 27)) { // OSXSAVE: XGETBV is allowed
        std::uint32_t low = 0, high = 0;
        // XGETBV raises an invalid-opcode fault without OSXSAVE, hence the test before it. ECX = 0
        // selects XCR0, which comes back in two halves, EDX the high one.
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        registers.Xcr0 = (std::uint64_t(high) << 32) | low;
    }
    features = CpuFeatures::FromCpuid(registers);
#elif defined(__aarch64__)
    features.Neon = (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
    features.Crc32 = (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
    features.Hybrid = MixedCoreDesigns();
#endif
    return features;
}

std::optional<TCpuFeatures>& Override() {
    // Static in a function, so it is constructed at first use, even by a call made during static
    // initialisation.
    static std::optional<TCpuFeatures> features;
    return features;
}

} // namespace

namespace CpuFeatures {

const TCpuFeatures& Detect() {
    static const TCpuFeatures features = Ask();
    // The reference may point into the override, so it must not be held across a call of
    // OverrideForTesting.
    return Override() ? *Override() : features;
}

void OverrideForTesting(std::optional<TCpuFeatures> Features) {
    // An empty optional brings the detected features back.
    Override() = Features;
}

// The instruction bits tell what the processor has, whatever the system does. Code that uses YMM
// or ZMM registers must also look at OsSavesYmm or OsSavesZmm.
TCpuFeatures FromCpuid(const TCpuidRegisters& Registers) {
    TCpuFeatures features;
    features.Sse2 = Bit(Registers.Leaf1Edx, 26);
    features.Fma = Bit(Registers.Leaf1Ecx, 12);
    features.Avx = Bit(Registers.Leaf1Ecx, 28);
    features.Avx2 = Bit(Registers.Leaf7Ebx, 5);
    features.Avx512F = Bit(Registers.Leaf7Ebx, 16);
    features.Popcnt = Bit(Registers.Leaf1Ecx, 23);
    features.Lzcnt = Bit(Registers.Extended1Ecx, 5);
    features.Bmi1 = Bit(Registers.Leaf7Ebx, 3);
    features.Bmi2 = Bit(Registers.Leaf7Ebx, 8);
    features.Adx = Bit(Registers.Leaf7Ebx, 19);
    features.Sse42 = Bit(Registers.Leaf1Ecx, 20);
    features.F16c = Bit(Registers.Leaf1Ecx, 29);
    features.Avx512Cd = Bit(Registers.Leaf7Ebx, 28);
    features.Hybrid = Bit(Registers.Leaf7Edx, 15);
    // Without OSXSAVE, XCR0 cannot be read and nothing beyond SSE may be used.
    const std::uint64_t xcr0 = Bit(Registers.Leaf1Ecx, 27) ? Registers.Xcr0 : 0;
    // Every bit of a mask must be set, so the result is compared with the mask and not with zero:
    // 0x3 gives neither flag, 0x7 gives YMM alone, and 0xE7 gives both.
    features.OsSavesYmm = (xcr0 & YmmState) == YmmState;
    features.OsSavesZmm = features.OsSavesYmm && (xcr0 & ZmmState) == ZmmState;
    return features;
}

} // namespace CpuFeatures
