// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/CheckedWorker.h"

#include <algorithm>

namespace {

struct TBlockInput {
    std::uint64_t Seed = 0;
    std::optional<std::uint64_t> Expected; // none: the block's own check is all there is
};

// The `Count`-th block of a kind on `Core`, counted from its set of goldens.
TBlockInput NextInput(const TLoadKind& Kind, const TGoldenSet* Goldens, std::uint32_t Count,
                      int Core) {
    const std::size_t pinned = Kind.Pinned.size();
    const bool fresh = Goldens != nullptr && !Goldens->Seeds.empty();
    if (pinned > 0 && (Count == 0 || !fresh)) {
        // Cores start at different pinned seeds, so that a run covers several.
        const std::size_t k = (std::size_t(std::max(Core - 1, 0)) + Count) % pinned;
        return {k, Kind.Pinned[k]};
    }
    if (fresh) {
        const std::size_t k = Count % Goldens->Seeds.size();
        return {Goldens->Seeds[k], Goldens->Results[k]};
    }
    return {Count, std::nullopt};
}

} // namespace

void TCheckedWorker::Execute() {
    std::array<std::uint32_t, KindCount> counts{};
    std::array<const TGoldenSet*, KindCount> sets{};
    while (true) {
        const int core = CoreNumber.load(std::memory_order_relaxed);
        if (core < 0)
            break;
        // The drill before the kind: a kind set before the drill is then the one it corrupts.
        const bool corrupt = FCorruptAll.load(std::memory_order_relaxed) ||
                             (FCorruptNext.load(std::memory_order_relaxed) &&
                              FCorruptNext.exchange(false, std::memory_order_acq_rel));
        const TLoadKind* kind = FKind.load(std::memory_order_acquire);
        const auto slot = std::size_t(kind->Id);
        // A new set of goldens is a new run: its first block is the self-test again.
        if (const TGoldenSet* set = FGoldens.Published(kind->Id); set != sets[slot]) {
            sets[slot] = set;
            counts[slot] = 0;
        }
        const TBlockInput input = NextInput(*kind, sets[slot], counts[slot]++, core);
        TakeBlockFault();
        TBlockResult result = kind->Compute(input.Seed);
        const std::optional<TBlockFault> fault = TakeBlockFault();
        if (corrupt && result)
            *result ^= 1;
        // Without an expected result the drill's flip has nothing to differ from: it counts as
        // found all the same.
        if (!result || (input.Expected ? *result != *input.Expected : corrupt)) {
            FFailedKind.store(kind, std::memory_order_relaxed);
            FFailedSeed.store(input.Seed, std::memory_order_relaxed);
            FFailedExpected.store(input.Expected.value_or(0), std::memory_order_relaxed);
            FFailedChecked.store(input.Expected.has_value(), std::memory_order_relaxed);
            FFaultOffset.store(fault ? fault->Offset : 0, std::memory_order_relaxed);
            FFaultBits.store(fault ? fault->Bits : 0, std::memory_order_relaxed);
            FFaultTold.store(fault.has_value(), std::memory_order_relaxed);
            FWrong[slot].fetch_add(1, std::memory_order_release);
        }
        FBlocksDone.fetch_add(1, std::memory_order_release);
        if (FRest.load(std::memory_order_acquire)) {
            FResting.store(true, std::memory_order_release);
            FRest.wait(true, std::memory_order_acquire);
            FResting.store(false, std::memory_order_release);
        }
    }
}

std::optional<TCheckedWorker::TFailedBlock> TCheckedWorker::LastFailedBlock() const {
    const TLoadKind* kind = FFailedKind.load(std::memory_order_acquire);
    if (kind == nullptr)
        return std::nullopt;
    TFailedBlock block{kind, FFailedSeed.load(std::memory_order_acquire), std::nullopt,
                       std::nullopt};
    if (FFailedChecked.load(std::memory_order_acquire))
        block.Expected = FFailedExpected.load(std::memory_order_acquire);
    if (FFaultTold.load(std::memory_order_acquire))
        block.Fault = TBlockFault{FFaultOffset.load(std::memory_order_acquire),
                                  FFaultBits.load(std::memory_order_acquire)};
    return block;
}

TCheckedWorker::TWrongCounts TCheckedWorker::WrongCounts() const {
    TWrongCounts counts{};
    for (size_t k = 0; k < counts.size(); ++k)
        counts[k] = FWrong[k].load(std::memory_order_acquire);
    return counts;
}
