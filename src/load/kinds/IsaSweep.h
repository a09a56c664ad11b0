// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/kinds/KindDescriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The instruction sweep: classes of instructions that no other kind runs (divides, bit
// manipulation, x87, conversions in every rounding mode, shuffles, gathers ...), each on drawn
// operands, every result folded into the class's digest. A block runs the one class its seed
// names, so that a wrong result can say which.
struct TIsaKind {
    static constexpr TLoadKindId Id{11};
    static constexpr const char* Key = "isa";
    // Every processor has the classes of its base instruction set; the others are left out
    // where it lacks them.
    static constexpr auto Support = RunsEverywhere;
    static const TLoadKind Descriptor;
};

namespace IsaSweep {

constexpr std::uint32_t NoFlip = ~std::uint32_t(0);

// A class's block of `Seed`, `Steps` steps long, answering its digest. With FlipAt below Steps,
// one bit of the digest is flipped after that step, as a fault would.
using TSweep = std::uint64_t (*)(std::uint64_t Seed, std::uint32_t Steps, std::uint32_t FlipAt);

struct TClass {
    const char* Name;
    bool (*Has)(const TCpuFeatures& Features);
    // Its results are the processor's own choice (approximations, transcendentals): the same on
    // every core of one design, but no source can pin them.
    bool ImplementationDefined;
    std::uint32_t BlockSteps;
    TSweep Checked;
    // The same instructions on the same operands, their results merely xored together: what the
    // digest costs is the difference. Each loop steps its lanes in the groups it runs fastest in.
    TSweep Bare;
};

// The classes of this family. Those of its base instruction set come first, in the order of the
// pinned seeds, so that seed k of the pinned ones runs class k on every machine of the family.
std::span<const TClass> Classes();

// Implementation-defined classes are left out on a hybrid processor: its cores of different
// designs may each give their own answer, and a healthy core would be blamed for its design.
bool Runs(const TClass& Class, const TCpuFeatures& Features);
// The class `Seed` names, or where this machine does not run it, the next one that it runs.
const TClass& ClassOf(std::uint64_t Seed, const TCpuFeatures& Features);

std::uint64_t Block(std::uint64_t Seed, const TCpuFeatures& Features);
std::string Describe(std::uint64_t Seed, const std::optional<TBlockFault>& Fault);

// The kind as its family's file defines it, with the family's pinned results. No reference: the
// scalar code could give the exact classes but not the processor's own approximations and
// transcendentals, and a seed may name either. With one core, the core computes its goldens
// twice.
constexpr TLoadKind Descriptor(std::span<const std::uint64_t> Pinned) {
    return {.Id = TIsaKind::Id,
            .Key = TIsaKind::Key,
            .Caption = "Instruction sweep, checked",
            .Name = "Instruction sweep",
            .Support = TIsaKind::Support,
            .Compute = [](std::uint64_t Seed) -> TBlockResult {
                return Block(Seed, CpuFeatures::Detect());
            },
            .Pinned = Pinned,
            .Describe = Describe};
}

} // namespace IsaSweep
