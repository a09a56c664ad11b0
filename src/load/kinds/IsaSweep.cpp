// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/IsaSweep.h"

namespace IsaSweep {

bool Runs(const TClass& Class, const TCpuFeatures& Features) {
    return Class.Has(Features) && !(Class.ImplementationDefined && Features.Hybrid);
}

const TClass& ClassOf(std::uint64_t Seed, const TCpuFeatures& Features) {
    const std::span<const TClass> classes = Classes();
    const std::size_t named = Seed % classes.size();
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const TClass& candidate = classes[(named + k) % classes.size()];
        if (Runs(candidate, Features))
            return candidate;
    }
    // The first classes are of the base instruction set, which every processor of the family has.
    return classes.front();
}

std::uint64_t Block(std::uint64_t Seed, const TCpuFeatures& Features) {
    const TClass& sweep = ClassOf(Seed, Features);
    return sweep.Checked(Seed, sweep.BlockSteps, NoFlip);
}

std::string Describe(std::uint64_t Seed, const std::optional<TBlockFault>&) {
    return ClassOf(Seed, CpuFeatures::Detect()).Name;
}

} // namespace IsaSweep
