// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/LoadKind.h"

#include <algorithm>
#include <utility>

// Finds kinds by key, filters them by what a processor supports, and hands a block's fault from
// the code that finds it to the code that asks. The lookups all walk LoadKinds(), and each
// descriptor's own Support function decides.
constinit const TLoadKind TSpinKind::Descriptor = {
    .Id = Id, .Key = Key, .Caption = "Spin", .Name = "Spin", .Support = RunsEverywhere};
constinit const TLoadKind TRotationKind::Descriptor = {.Id = Id,
                                                       .Key = Key,
                                                       .Caption = "Every checked kind in turn",
                                                       .Name = "Every checked kind",
                                                       .Support = RunsEverywhere};

namespace {
// One slot per thread: a fault must be taken on the thread that reported it, and a second report
// replaces an untaken first.
thread_local std::optional<TBlockFault> ReportedFault;
}

void ReportBlockFault(TBlockFault Fault) {
    ReportedFault = Fault;
}

std::optional<TBlockFault> TakeBlockFault() {
    // Taking empties the slot, so a later block cannot inherit an old fault.
    return std::exchange(ReportedFault, std::nullopt);
}

const TLoadKind* FindLoadKind(std::string_view Key) {
    const auto kinds = LoadKinds();
    const auto found = std::ranges::find(
        kinds, Key, [](const TLoadKind& kind) { return std::string_view(kind.Key); });
    // The span is only a view, so the pointer outlives it; null means no key matched.
    return found == kinds.end() ? nullptr : &*found;
}

const TLoadKind& DefaultCheckedKind() {
    // Holds only while LoadKinds() lists the rotation's descriptor.
    return *FindLoadKind(TRotationKind::Key);
}

std::vector<const TLoadKind*> RotationKinds() {
    return RotationKinds(CpuFeatures::Detect());
}

std::vector<const TLoadKind*> RotationKinds(const TCpuFeatures& Features) {
    std::vector<const TLoadKind*> kinds;
    // A null Compute rules a kind out before its support is asked.
    for (const TLoadKind& kind : LoadKinds())
        if (kind.Compute != nullptr && KindSupport(kind, Features).Supported)
            kinds.push_back(&kind);
    return kinds;
}

TKindSupport KindSupport(const TLoadKind& Kind) {
    return KindSupport(Kind, CpuFeatures::Detect());
}

TKindSupport KindSupport(const TLoadKind& Kind, const TCpuFeatures& Features) {
    return Kind.Support(Features);
}
