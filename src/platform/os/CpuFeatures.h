// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// What the processor offers and what the operating system lets a program use of it. An
// instruction set is usable only when the processor has it and the system saves its registers
// on every task switch.
struct TCpuFeatures {
    bool Sse2 = false;
    bool Avx = false;
    bool Avx2 = false;
    bool Fma = false;
    bool Avx512F = false;
    bool Neon = false;
    // What the instruction sweep tries class by class; each stands alone in CPUID.
    bool Popcnt = false;
    bool Lzcnt = false;
    bool Bmi1 = false;
    bool Bmi2 = false;
    bool Adx = false;
    bool Sse42 = false;
    bool F16c = false;
    bool Avx512Cd = false;
    bool Crc32 = false; // arm64
    // Cores of more than one design (an Intel hybrid part, big.LITTLE): their approximations
    // and transcendentals need not agree bit for bit.
    bool Hybrid = false;
    // The system saves the upper halves of the YMM registers (XCR0 bits 1 and 2).
    bool OsSavesYmm = false;
    // The system saves the opmask registers, the upper halves of ZMM0-15 and ZMM16-31 as well
    // (XCR0 bits 5, 6 and 7, on top of the YMM state).
    bool OsSavesZmm = false;
};

// The x86-64 registers the features are read from: CPUID leaf 1 (ECX, EDX), leaf 7 subleaf 0
// (EBX), XCR0, which may be read only when leaf 1 reports OSXSAVE, then leaf 7's EDX and leaf
// 0x80000001's ECX.
struct TCpuidRegisters {
    std::uint32_t Leaf1Ecx = 0;
    std::uint32_t Leaf1Edx = 0;
    std::uint32_t Leaf7Ebx = 0;
    std::uint64_t Xcr0 = 0;
    std::uint32_t Leaf7Edx = 0;
    std::uint32_t Extended1Ecx = 0;
};

namespace CpuFeatures {

// This machine's, asked once; all false where the architecture has none of them.
const TCpuFeatures& Detect();

TCpuFeatures FromCpuid(const TCpuidRegisters& Registers);

// Plays a processor with the given features, so that tests can show what another machine sees.
void OverrideForTesting(std::optional<TCpuFeatures> Features);

} // namespace CpuFeatures
