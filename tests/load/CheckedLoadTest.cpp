// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/WorkerPool.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/KindKernel.h"
#include "load/kinds/x86_64/Avx2Kernel.h"
#include "load/kinds/x86_64/Avx512Kernel.h"
#include "platform/os/Processors.h"
#include "support/PlainProcessor.h"
#include "support/ProcFs.h"

#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

const TLoadKind& Kind(const char* key) {
    const TLoadKind* kind = FindLoadKind(key);
    EXPECT_NE(kind, nullptr) << key;
    return *kind;
}

// The widest kind of the project's own code this machine runs: the one a wrong blame would most
// likely hide in.
const TLoadKind& WidestCheckedKind() {
    const TLoadKind* widest = nullptr;
    for (const TLoadKind& kind : LoadKinds())
        if (kind.Kernel != nullptr && KindSupport(kind).Supported)
            widest = &kind;
    return *widest;
}

TMyThread& Worker(const TWorkerPool& pool, int core) {
    return *pool.Threads()->at(size_t(core - 1));
}

// Waits, bounded, until the pool has something to say. A wide kind's block takes seconds on an
// emulated processor, so the bound leaves room for a few.
std::vector<TWorkerPool::TWrongResult> AwaitWrongResults(TWorkerPool& pool) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<TWorkerPool::TWrongResult> found;
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        found = pool.TakeWrongResults();
    }
    return found;
}

// Bounded wait for a worker's state.
template <typename TCondition> bool Await(TCondition Condition) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!Condition())
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

bool AwaitCorruptedBlockStarted(const TWorkerPool& pool, int core) {
    const auto* worker = dynamic_cast<const TCheckedWorker*>(&Worker(pool, core));
    return worker != nullptr && Await([worker] { return !worker->CorruptionPending(); });
}

class CheckedLoad : public ::testing::Test {
protected:
    void SetUp() override {
        cores = std::min<int>(Processors::Count(), 2);
        pool.CreateWorkers(Processors::Count());
    }
    TWorkerPool pool;
    int cores = 0;
};

TEST_F(CheckedLoad, EveryCheckedKindRunsCleanOnAHealthyCore) {
    for (const TLoadKind& kind : LoadKinds()) {
        if (!kind.Checked())
            continue;
        const TKindSupport support = KindSupport(kind);
        if (!support.Supported) {
            EXPECT_FALSE(pool.SetLoadKind(kind)) << kind.Key << " is refused: " << support.Reason;
            continue;
        }
        ASSERT_TRUE(pool.SetLoadKind(kind)) << kind.Key;
        pool.RunThread(1, true);
        std::this_thread::sleep_for(150ms);
        pool.RunThread(1, false);
        EXPECT_TRUE(pool.TakeWrongResults().empty()) << kind.Key;
    }
}

// The drill corrupts one block of one core: exactly that core reports, once, with its kind.
TEST_F(CheckedLoad, TheDrillIsBlamedOnTheCoreThatComputedIt) {
    const TLoadKind& kind = WidestCheckedKind();
    ASSERT_TRUE(pool.SetLoadKind(kind));
    for (int core = 1; core <= cores; ++core)
        pool.RunThread(quint16(core), true);
    ASSERT_TRUE(pool.DrillWrongResult(cores));
    const auto found = AwaitWrongResults(pool);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Core, cores);
    EXPECT_EQ(found[0].Kind, &kind);
    EXPECT_EQ(found[0].Count, 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(pool.TakeWrongResults().empty()) << "one corrupted block, one report";
}

// A corrupted block that was already under way when the kind changed keeps its kind, also when
// the change replaces the worker by the spin loop.
TEST_F(CheckedLoad, ABlockCorruptedJustBeforeAKindSwitchKeepsItsCoreAndKind) {
    const TLoadKind& widest = WidestCheckedKind();
    for (const char* next : {"int", "spin"}) {
        ASSERT_TRUE(pool.SetLoadKind(widest));
        pool.RunThread(1, true);
        ASSERT_TRUE(pool.DrillWrongResult(1));
        ASSERT_TRUE(AwaitCorruptedBlockStarted(pool, 1));
        ASSERT_TRUE(pool.SetLoadKind(Kind(next)));
        const auto found = AwaitWrongResults(pool);
        ASSERT_EQ(found.size(), 1u) << next;
        EXPECT_EQ(found[0].Core, 1);
        EXPECT_EQ(found[0].Kind, &widest) << "switched to " << next;
        pool.RunThread(1, false);
    }
}

// A kind this processor lacks is never run, whatever asks for it.
TEST_F(CheckedLoad, AKindTheProcessorLacksIsRefusedAndTheLoadGoesOn) {
    PlainProcessor plain;
    ASSERT_TRUE(pool.SetLoadKind(Kind("int")));
    pool.RunThread(1, true);
    for (const TLoadKind& kind : LoadKinds()) {
        // The plain processor lacks the wide vector units; one CPU gives no partner core.
        const bool refused = kind.Id == TAvx2Kind::Id || kind.Id == TAvx512Kind::Id ||
                             (kind.Id == TCoherenceKind::Id && Processors::Count() < 2);
        EXPECT_EQ(pool.SetLoadKind(kind), !refused) << kind.Key;
        if (refused) {
            EXPECT_NE(pool.LoadKind().Id, kind.Id) << kind.Key;
        }
    }
    EXPECT_FALSE(Worker(pool, 1).Suspended());
    pool.RunThread(1, false);
}

TEST_F(CheckedLoad, TheDrillNeedsACheckedKind) {
    EXPECT_FALSE(pool.DrillWrongResult(1)) << "the spin loop computes nothing to corrupt";
    ASSERT_TRUE(pool.SetLoadKind(Kind("int")));
    EXPECT_FALSE(pool.DrillWrongResult(0));
    EXPECT_FALSE(pool.DrillWrongResult(Processors::Count() + 1));
    EXPECT_TRUE(pool.DrillWrongResult(1));
}

// Switching kinds keeps each core as it was: a loaded core is loaded again at once, on its own
// processor; a parked one stays parked and is never scheduled. Choosing the kind a pool already
// runs changes nothing.
TEST_F(CheckedLoad, SwitchingKindsKeepsLoadedCoresLoadedAndParkedCoresParked) {
    const std::vector<int> cpus = Processors::CpuIds();
    pool.RunThread(1, true);
    for (const char* key :
         {"spin", "int", WidestCheckedKind().Key, "spin", "int", "fft", "all", "spin"}) {
        ASSERT_TRUE(pool.SetLoadKind(Kind(key)));
        EXPECT_FALSE(Worker(pool, 1).Suspended()) << key;
        const long long before = SampleThread(Worker(pool, 1).ThreadID()).CpuTicks;
        std::this_thread::sleep_for(200ms);
        EXPECT_GT(SampleThread(Worker(pool, 1).ThreadID()).CpuTicks, before) << key;
        EXPECT_EQ(SampleThread(Worker(pool, 1).ThreadID()).LastCpu, cpus[0]) << key;
        if (cores < 2)
            continue;
        // A worker the switch replaced has only just been made: it parks on its own first.
        ASSERT_TRUE(Await([&] { return SampleThread(Worker(pool, 2).ThreadID()).State == 'S'; }))
            << key;
        const ThreadSample parked = SampleThread(Worker(pool, 2).ThreadID());
        std::this_thread::sleep_for(100ms);
        const ThreadSample later = SampleThread(Worker(pool, 2).ThreadID());
        EXPECT_TRUE(Worker(pool, 2).Suspended()) << key;
        EXPECT_EQ(later.CpuTicks, parked.CpuTicks) << key;
        EXPECT_EQ(later.ContextSwitches, parked.ContextSwitches) << key;
    }
}

// Inside the rotation, the drill names the kind that computed the corrupted block, whichever it
// is.
TEST_F(CheckedLoad, TheRotationNamesTheKindThatComputedTheWrongResult) {
    ASSERT_TRUE(pool.SetLoadKind(Kind("all")));
    pool.SetAutoRotation(false);
    pool.RunThread(1, true);
    for (std::size_t k = 0; k < pool.Rotation().size(); ++k) {
        pool.RotateTo(k);
        const TLoadKind& member = pool.RunningKind();
        ASSERT_TRUE(pool.DrillWrongResult(1));
        const auto found = AwaitWrongResults(pool);
        ASSERT_EQ(found.size(), 1u) << member.Key;
        EXPECT_EQ(found[0].Kind, &member) << member.Key;
        EXPECT_EQ(found[0].Core, 1) << member.Key;
    }
    pool.RunThread(1, false);
}

// A suspend never waits for a library call or a block to end: the worker parks inside it and
// uses no processor time until resumed.
TEST_F(CheckedLoad, AWorkerParkedInsideALibraryCallStaysParked) {
    for (const TLoadKind& kind : LoadKinds()) {
        if (kind.Detail == nullptr || !KindSupport(kind).Supported)
            continue;
        ASSERT_TRUE(pool.SetLoadKind(kind));
        pool.RunThread(1, true);
        std::this_thread::sleep_for(120ms);
        pool.RunThread(1, false);
        // The park is confirmed just before the worker goes to sleep in the kernel.
        ASSERT_TRUE(Await([&] { return SampleThread(Worker(pool, 1).ThreadID()).State == 'S'; }))
            << kind.Key;
        const ThreadSample parked = SampleThread(Worker(pool, 1).ThreadID());
        std::this_thread::sleep_for(200ms);
        const ThreadSample later = SampleThread(Worker(pool, 1).ThreadID());
        EXPECT_EQ(later.CpuTicks, parked.CpuTicks) << kind.Key;
        EXPECT_EQ(later.ContextSwitches, parked.ContextSwitches) << kind.Key;
    }
}

// Another thread on the loaded core's processor takes half of it: the core is named once, and
// never as a wrong result.
TEST_F(CheckedLoad, ACoreThatGetsTooLittleOfItsProcessorIsNamedOnce) {
    ASSERT_TRUE(pool.SetLoadKind(Kind("int")));
    pool.RunThread(1, true);
    std::atomic<bool> stop{false};
    std::thread rival([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Processors::CpuIds()[0], &set);
    pthread_setaffinity_np(rival.native_handle(), sizeof set, &set);

    EXPECT_TRUE(pool.TakeLowShares(90).empty()) << "the first call only starts measuring";
    std::this_thread::sleep_for(400ms);
    const auto low = pool.TakeLowShares(90);
    std::this_thread::sleep_for(400ms);
    const auto again = pool.TakeLowShares(90);
    stop = true;
    rival.join();

    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].Core, 1);
    EXPECT_LT(low[0].Percent, 90);
    EXPECT_TRUE(again.empty()) << "named once until it gets its processor back";
    EXPECT_TRUE(pool.TakeWrongResults().empty());
}

// A rest parks the worker after whole blocks, asleep in the kernel, and a wake goes on from the
// next block; a worker stopped in its rest still ends.
TEST_F(CheckedLoad, ARestParksTheWorkerAtABlockBoundaryUntilWoken) {
    ASSERT_TRUE(pool.SetLoadKind(Kind("int")));
    pool.RunThread(1, true);
    ASSERT_TRUE(Await([&] { return pool.BlocksDone(1).value_or(0) > 0; }));
    pool.SetResting(1, true);
    ASSERT_TRUE(Await([&] { return pool.Resting(1); })) << "the worker did not rest";
    const std::uint64_t parkedAt = *pool.BlocksDone(1);
    ASSERT_TRUE(Await([&] { return SampleThread(Worker(pool, 1).ThreadID()).State == 'S'; }))
        << "a resting worker must sleep, not spin";
    EXPECT_EQ(*pool.BlocksDone(1), parkedAt) << "a block was computed during the rest";
    EXPECT_FALSE(Worker(pool, 1).Suspended()) << "the rest is the worker's own, not a suspension";

    pool.SetResting(1, false);
    ASSERT_TRUE(Await([&] { return *pool.BlocksDone(1) > parkedAt; })) << "not woken";
    EXPECT_FALSE(pool.Resting(1));

    pool.SetResting(1, true);
    ASSERT_TRUE(Await([&] { return pool.Resting(1); }));
    pool.FreeWorkers(); // would hang on a worker that nobody wakes
    EXPECT_TRUE(pool.TakeWrongResults().empty());
}

// The spin loop has no blocks: its rest is a suspension, and only the rest's own is lifted.
TEST_F(CheckedLoad, TheSpinLoopRestsSuspended) {
    ASSERT_TRUE(pool.SetLoadKind(Kind("spin")));
    pool.RunThread(1, true);
    pool.SetResting(1, true);
    EXPECT_TRUE(Worker(pool, 1).Suspended());
    EXPECT_TRUE(pool.Resting(1));
    pool.SetResting(1, false);
    EXPECT_FALSE(Worker(pool, 1).Suspended());
    pool.RunThread(1, false);
    pool.SetResting(1, false); // the turn's release stays
    EXPECT_TRUE(Worker(pool, 1).Suspended());
}

} // namespace

// A plain load agrees on its goldens on the cores it loads, never on one it was not given:
// with one, on that core and the kind's reference.
TEST_F(CheckedLoad, TheGoldensAreAgreedOnTheLoadedCoresOnly) {
    const int core = Processors::Count();
    ASSERT_TRUE(pool.SetLoadKind(Kind("int")));
    pool.Goldens().SetSeed(7, 8);
    pool.RunThread(quint16(core), true);
    ASSERT_TRUE(Await([&] {
        pool.TakeWrongResults();
        return pool.GoldensReady();
    }));
    pool.RunThread(quint16(core), false);
    const std::vector<TGoldenReport> reports = pool.TakeGoldenReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Cores, std::vector<int>{core});
    EXPECT_GT(reports[0].Agreed, 0);
}
