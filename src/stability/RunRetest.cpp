// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunRetest.h"

#include "load/ProcessorTopology.h"
#include "platform/os/Processors.h"

#include <thread>
#include <utility>

namespace {

// How many of `Runs` computations on `Core` came out wrong.
int WrongOf(const TCheckedWorker::TFailedBlock& Block, int Core, int Runs, int Corrupted) {
    int wrong = 0;
    std::thread([&] {
        Processors::SetThreadAffinityMask(pthread_self(), CoreNumber2CoreMask(Core));
        for (int run = 0; run < Runs; ++run) {
            TBlockResult result = Block.Kind->Compute(Block.Seed);
            if (run < Corrupted && result)
                *result ^= 1;
            // Without an expected result the drill's flip has nothing to differ from.
            if (!result || (Block.Expected ? *result != *Block.Expected : run < Corrupted))
                ++wrong;
        }
    }).join();
    return wrong;
}

TRetestResult RunRetest(const TRetestAsked& Asked) {
    TRetestResult retest{.Core = Asked.Core, .Runs = Asked.Runs, .OtherCore = Asked.Other};
    retest.Reproduced = WrongOf(Asked.Block, Asked.Core, Asked.Runs, Asked.Corrupted);
    if (Asked.Other != 0)
        retest.OtherWrong = WrongOf(Asked.Block, Asked.Other, 1, 0) > 0;
    return retest;
}

} // namespace

TRetests::TRetests(std::vector<TRetestAsked> Asked) : FAsked(std::move(Asked)) {
    FResults.reserve(FAsked.size());
    FThread = std::thread([this] {
        for (const TRetestAsked& asked : FAsked)
            FResults.push_back(RunRetest(asked));
        FDone.store(true, std::memory_order_release);
    });
}

TRetests::~TRetests() {
    Wait();
}

void TRetests::Wait() {
    if (FThread.joinable())
        FThread.join();
}
