// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/GoldenBook.h"
#include "load/LoadWorker.h"
#include "load/kinds/LoadKind.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// Runs a checked kind's blocks one after another, from the next block on whenever the kind
// changes. Each core's first block of a kind in a run computes a pinned seed, its self-test;
// the next ones cycle through the run's fresh seeds once their goldens are published, and
// through the pinned seeds until then. It never locks and never calls into Qt: what it finds
// waits in atomic counters, one per kind, that the GUI thread reads, so each wrong result keeps
// the kind that computed it.
class TCheckedWorker final : public TMyThread {
public:
    TCheckedWorker(const TLoadKind& Kind, const TGoldenBook& Goldens)
        : FKind(&Kind), FGoldens(Goldens) {}
    ~TCheckedWorker() override {
        Wake();
        ResumeAndWait();
    }

    using TWrongCounts = std::array<std::uint32_t, KindCount>;
    // A block that came out wrong, to compute again.
    struct TFailedBlock {
        const TLoadKind* Kind = nullptr;
        std::uint64_t Seed = 0;
        std::optional<std::uint64_t> Expected; // none: the block's own check was all there was
        std::optional<TBlockFault> Fault;      // where its own check found it wrong, if it said
    };

    void SetKind(const TLoadKind& Kind) { FKind.store(&Kind, std::memory_order_release); }
    // The drill: the next block's result is corrupted before its check.
    void CorruptNextBlock() { FCorruptNext.store(true, std::memory_order_release); }
    bool CorruptionPending() const { return FCorruptNext.load(std::memory_order_acquire); }
    // Every block from the next one on is corrupted: a core that always computes wrong.
    void CorruptEveryBlockForTesting() { FCorruptAll.store(true, std::memory_order_relaxed); }
    // The last block that came out wrong, none before the first. Written before its wrong count
    // is, so it is whole once that count is seen and the worker is parked.
    std::optional<TFailedBlock> LastFailedBlock() const;
    TWrongCounts WrongCounts() const;
    // A rest from the end of the block it is in: the worker then waits on a futex, at no cost,
    // until woken. Whoever stops the worker wakes it first.
    void RequestRest() { FRest.store(true, std::memory_order_release); }
    void Wake() {
        FRest.store(false, std::memory_order_release);
        FRest.notify_one();
    }
    // Parked in a rest; false again once woken.
    bool Resting() const { return FResting.load(std::memory_order_acquire); }
    // Blocks finished so far; a block's wrong result is counted before the block is.
    std::uint64_t BlocksDone() const { return FBlocksDone.load(std::memory_order_acquire); }

protected:
    void Execute() override;

private:
    std::atomic<const TLoadKind*> FKind;
    const TGoldenBook& FGoldens;
    std::atomic<bool> FCorruptNext{false};
    std::atomic<bool> FCorruptAll{false};
    std::atomic<const TLoadKind*> FFailedKind{nullptr};
    std::atomic<std::uint64_t> FFailedSeed{0};
    std::atomic<std::uint64_t> FFailedExpected{0};
    std::atomic<bool> FFailedChecked{false}; // whether FFailedExpected holds one
    std::atomic<std::uint64_t> FFaultOffset{0};
    std::atomic<std::uint64_t> FFaultBits{0};
    std::atomic<bool> FFaultTold{false}; // whether the two above hold the block's fault
    std::array<std::atomic<std::uint32_t>, KindCount> FWrong{};
    std::atomic<std::uint64_t> FBlocksDone{0};
    std::atomic<bool> FRest{false};
    std::atomic<bool> FResting{false};
};
