// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/Goldens.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The goldens of one run seed, a set per kind, agreed on in the background. Workers read the
// published sets without locking; a set once published lives as long as the book. Everything
// but Published belongs to the thread that made the book.
class TGoldenBook {
public:
    TGoldenBook();
    ~TGoldenBook();
    TGoldenBook(const TGoldenBook&) = delete;
    TGoldenBook& operator=(const TGoldenBook&) = delete;

    // A new run: its seed, and how many seeds each kind draws from it. The sets of the last
    // seed are no longer published; agreements still under way are waited for and dropped.
    void SetSeed(std::uint64_t RunSeed, int PoolSize);
    std::uint64_t Seed() const { return FSeed; }
    int PoolSize() const { return FPoolSize; }

    // Agrees on the goldens of `Kind` on `Cores` (see AgreeOnGoldens), unless they are published
    // or on the way. One kind at a time, in the order asked, so that no more than two cores
    // work at once.
    void Request(const TLoadKind& Kind, std::vector<int> Cores);
    bool Ready(TLoadKindId Kind) const { return Published(Kind) != nullptr; }
    bool Pending() const { return !FJobs.empty() || !FQueue.empty(); }
    // Any thread.
    const TGoldenSet* Published(TLoadKindId Kind) const {
        return FPublished[std::size_t(Kind)].load(std::memory_order_acquire);
    }
    // Publishes the agreements that have finished and answers their reports, each once.
    std::vector<TGoldenReport> Collect();
    // The drill: that core's first result in the next agreement is corrupted.
    void DrillCore(int Core) { FDrillCore = Core; }

private:
    struct TJob {
        TLoadKindId Kind{};
        std::thread Thread;
        std::atomic<bool> Done{false};
        TGoldenAgreement Result;
    };

    struct TAsked {
        const TLoadKind* Kind;
        std::vector<int> Cores;
    };

    void StartNext();
    void Publish(TGoldenAgreement Agreement);
    void WaitForJobs();

    std::uint64_t FSeed = 0;
    int FPoolSize = 0;
    std::optional<int> FDrillCore;
    std::array<std::atomic<const TGoldenSet*>, KindCount> FPublished{};
    std::array<bool, KindCount> FAsked{};
    std::vector<std::unique_ptr<TGoldenSet>> FKept;
    std::vector<std::unique_ptr<TJob>> FJobs; // at most one
    std::vector<TAsked> FQueue;
};
