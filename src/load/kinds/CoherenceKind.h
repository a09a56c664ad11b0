// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/CoherenceRing.h"
#include "load/kinds/KindDescriptor.h"

#include <cstdint>
#include <optional>
#include <string>

// The coherence kind: the worker's core and a partner core pass cache-line messages both ways,
// every one checked as it arrives, and meet with atomic read-modify-writes on one line whose
// totals must come out exactly. The partner's core is a second core loaded through the block;
// a wrong result names both.
struct TCoherenceKind {
    static constexpr TLoadKindId Id{14};
    static constexpr const char* Key = "coherence";
    static TKindSupport Support(const TCpuFeatures& Features);
    static const TLoadKind Descriptor;
};

namespace CoherenceKind {

// Each seed's result, from the reference (the tests recompute them).
inline constexpr std::uint64_t Pinned[] = {0xb02fa492d4fa06cd, 0xe05e41382acae734,
                                           0x89da4ff8325dfd3e, 0xa624804a4e510b1f};

// The calling thread's block of `Seed` with its partner, with a message made wrong where `Flip`
// says.
TBlockResult Run(std::uint64_t Seed, const CoherenceRing::TFlip* Flip = nullptr);

// What a wrong word's fault says, and the two CPUs it names: the one that sent the message, or
// the worker's for a total, and the other.
struct TFaultPlace {
    std::uint32_t Message = 0;
    int Word = 0;
    bool Total = false;
    int From = -1;
    int To = -1;
};
TBlockFault FaultOf(const TFaultPlace& Place, std::uint64_t Bits);
TFaultPlace PlaceOf(const TBlockFault& Fault);
std::string Describe(std::uint64_t Seed, const std::optional<TBlockFault>& Fault);

} // namespace CoherenceKind
