// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/CheckedWorker.h"
#include "stability/RunRecord.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

// A wrong block to compute again, on short-lived threads each pinned to its core as the goldens
// are computed: `Runs` times on `Core`, then once on `Other` (none when 0). The pool's workers
// of both stay parked. The first `Corrupted` computations on `Core` are corrupted: the drill.
struct TRetestAsked {
    TCheckedWorker::TFailedBlock Block;
    int Core = 0;
    int Runs = 0;
    int Other = 0;
    int Corrupted = 0;
    // The turn's partner CPU, for a block of a kind that loads two cores: then the block is
    // retested on the pair, and each of the two with another partner, instead of on `Other`.
    std::optional<int> PartnerCpu{};
};

// A turn's retests, one after another on a thread of their own, so that the thread that asked
// goes on answering while they run. Destroying them waits for them.
class TRetests {
public:
    explicit TRetests(std::vector<TRetestAsked> Asked);
    ~TRetests();
    TRetests(const TRetests&) = delete;
    TRetests& operator=(const TRetests&) = delete;

    bool Done() const { return FDone.load(std::memory_order_acquire); }
    // Until Done.
    void Wait();
    const std::vector<TRetestAsked>& Asked() const { return FAsked; }
    // Once Done: a result for each asked retest, in their order.
    const std::vector<TRetestResult>& Results() const { return FResults; }

private:
    std::vector<TRetestAsked> FAsked;
    std::vector<TRetestResult> FResults;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};
