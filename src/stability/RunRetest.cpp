// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunRetest.h"

#include "load/ProcessorTopology.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/CoherencePartner.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// How many of `Runs` computations on `Core` came out wrong.
int WrongOf(const TCheckedWorker::TFailedBlock& Block, int Core, int Runs, int Corrupted) {
    int wrong = 0;
    // The affinity is set on a thread that lives only for this call, so the caller keeps its own.
    // The join right after it lets the lambda capture locals by reference and makes `wrong`
    // readable without a lock.
    std::thread([&] {
        Processors::SetThreadAffinityMask(pthread_self(), CoreNumber2CoreMask(Core));
        for (int run = 0; run < Runs; ++run) {
            TBlockResult result = Block.Kind->Compute(Block.Seed);
            // With Runs 5 and Corrupted 2, runs 0 and 1 get their lowest bit flipped. An empty
            // result has no bit to flip and counts as wrong below.
            if (run < Corrupted && result)
                *result ^= 1;
            // Without an expected result the drill's flip has nothing to differ from.
            if (!result || (Block.Expected ? *result != *Block.Expected : run < Corrupted))
                ++wrong;
        }
    }).join();
    return wrong;
}

// The same block with the partner the kind is told, on `Core`.
int WrongWith(const TCheckedWorker::TFailedBlock& Block, int Core, int Partner, int Runs,
              int Corrupted) {
    const int cpu = Processors::CpuOfCore(Core);
    // The partner is registered per CPU, not passed to Compute, so it must be set before the
    // thread starts and cleared only after its join.
    CoherencePartner::SetFor(cpu, Partner);
    const int wrong = WrongOf(Block, Core, Runs, Corrupted);
    CoherencePartner::SetFor(cpu, std::nullopt);
    return wrong;
}

// The drill stands for a core that errs with whatever partner: its runs with another one are
// corrupted too.
TRetestResult RetestPair(const TRetestAsked& Asked, int Partner) {
    const int reproduced = WrongWith(Asked.Block, Asked.Core, Partner, Asked.Runs, Asked.Corrupted);
    TRetestResult::TPartner pair{.Cpu = Partner};
    const int cpu = Processors::CpuOfCore(Asked.Core);
    const std::vector<int> cpus = Processors::CpuIds();
    // The end when the machine has only these two CPUs; the three fields below then keep their
    // initial values.
    const auto another =
        std::ranges::find_if(cpus, [&](int Other) { return Other != cpu && Other != Partner; });
    const int partnerCore = Processors::CoreOfCpu(Partner);
    if (another != cpus.end() && partnerCore != 0) {
        pair.AnotherCpu = *another;
        pair.CoreWrong =
            WrongWith(Asked.Block, Asked.Core, *another, 1, Asked.Corrupted > 0 ? 1 : 0) > 0;
        // The partner's core gets no corrupted run, so a drill shows up on the asked core only.
        pair.PartnerWrong = WrongWith(Asked.Block, partnerCore, *another, 1, 0) > 0;
    }
    return {.Core = Asked.Core, .Runs = Asked.Runs, .Reproduced = reproduced, .Partner = pair};
}

TRetestResult RunRetest(const TRetestAsked& Asked) {
    // A partner alone is not enough: a block of another kind takes the plain route below.
    if (Asked.PartnerCpu && Asked.Block.Kind->Id == TCoherenceKind::Id)
        return RetestPair(Asked, *Asked.PartnerCpu);
    const int reproduced = WrongOf(Asked.Block, Asked.Core, Asked.Runs, Asked.Corrupted);
    const bool otherWrong = Asked.Other != 0 && WrongOf(Asked.Block, Asked.Other, 1, 0) > 0;
    return {.Core = Asked.Core,
            .Runs = Asked.Runs,
            .Reproduced = reproduced,
            .OtherCore = Asked.Other,
            .OtherWrong = otherWrong};
}

} // namespace

TRetests::TRetests(std::vector<TRetestAsked> Asked) : FAsked(std::move(Asked)) {
    FResults.reserve(FAsked.size());
    // Started last, once FAsked and the reserved FResults are ready. The thread works through
    // `this`, so the object must stay where it is until the join.
    FThread = std::thread([this] {
        for (const TRetestAsked& asked : FAsked)
            FResults.push_back(RunRetest(asked));
        // Pairs with the acquire load in Done: whoever reads true also sees every result pushed
        // before it.
        FDone.store(true, std::memory_order_release);
    });
}

TRetests::~TRetests() {
    Wait();
}

void TRetests::Wait() {
    // The check lets the destructor follow an explicit Wait, as a thread can be joined only once.
    if (FThread.joinable())
        FThread.join();
}
