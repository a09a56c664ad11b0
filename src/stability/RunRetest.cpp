#include "stability/RunRetest.h"

#include "load/ProcessorTopology.h"
#include "platform/os/Processors.h"

#include <thread>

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

} // namespace

TRetestResult RunRetest(const TCheckedWorker::TFailedBlock& Block, int Core, int Runs, int Other,
                        int Corrupted) {
    TRetestResult retest{.Core = Core, .Runs = Runs, .OtherCore = Other};
    retest.Reproduced = WrongOf(Block, Core, Runs, Corrupted);
    if (Other != 0)
        retest.OtherWrong = WrongOf(Block, Other, 1, 0) > 0;
    return retest;
}
