// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/HopPattern.h"
#include "load/HopsDriver.h"
#include "platform/os/Processors.h"
#include "stability/RunJournal.h"
#include "stability/RunPlan.h"
#include "stability/StabilityRun.h"
#include "support/FakeSysfs.h"
#include "support/RunToEnd.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;

// Checks load hopping at three levels: the order and spans that THopPattern draws, the turns
// TRunPlan makes of them, and whole TStabilityRun runs on real worker threads over a fake sysfs
// tree. Hops draws from a pattern, checks that the spans stay within the limits and hands back the
// cores visited. For the whole runs the HopsRun fixture builds a short one-round run, and its
// RunToEnd polls the pool while the run goes, gathering in sets what the tests compare afterwards.
// QuickSeed picks a seed whose first circuit ends early in the turn, so that even a short run
// reaches every core.
std::vector<int> Hops(THopPattern& Pattern, size_t Count) {
    std::vector<int> cores;
    for (size_t k = 0; k < Count; ++k) {
        const THopPattern::THop hop = Pattern.Next();
        EXPECT_GE(hop.Span, THopPattern::ShortestSpan);
        EXPECT_LE(hop.Span, THopPattern::LongestSpan);
        cores.push_back(hop.Core);
    }
    return cores;
}

// Each circuit takes every ordered pair of the cores once, from where the last one ended; one
// core has no pair and keeps the load.
TEST(HopPattern, EachCircuitTakesEveryOrderedPairOnce) {
    for (const std::vector<int>& cores :
         {std::vector<int>{4}, std::vector<int>{1, 2}, std::vector<int>{3, 1, 2},
          std::vector<int>{1, 2, 5, 7, 8}}) {
        const size_t pairs = cores.size() * (cores.size() - 1);
        for (const std::uint64_t seed : {1ull, 2ull, 0xC0FFEEull}) {
            THopPattern pattern(cores, seed);
            // A path over n pairs has n + 1 visits, hence the extra one: five cores make 20 pairs
            // and 61 visits for three circuits. A single core has no pairs, and max() still draws
            // four hops for it.
            const std::vector<int> visits = Hops(pattern, 3 * std::max<size_t>(pairs, 1) + 1);
            EXPECT_EQ(visits.front(), cores.front());
            for (size_t circuit = 0; circuit < 3 && pairs > 0; ++circuit) {
                std::map<std::pair<int, int>, int> seen;
                // Neighbouring circuits share a visit: with 2 pairs, circuit 0 reads visits 0 to 2
                // and circuit 1 starts again from visit 2. That also checks the pair that joins
                // the two.
                for (size_t k = circuit * pairs; k < (circuit + 1) * pairs; ++k)
                    ++seen[{visits[k], visits[k + 1]}];
                EXPECT_EQ(seen.size(), pairs) << "circuit " << circuit << ", seed " << seed;
                for (const auto& [pair, count] : seen) {
                    EXPECT_NE(pair.first, pair.second);
                    EXPECT_EQ(count, 1);
                }
            }
            if (pairs == 0) {
                EXPECT_EQ(std::set<int>(visits.begin(), visits.end()), std::set<int>{4});
            }
        }
    }
}

TEST(HopPattern, ASeedReplaysItsHopsAndSpans) {
    const std::vector<int> cores{1, 2, 3, 4};
    const auto draw = [&](std::uint64_t Seed) {
        THopPattern pattern(cores, Seed);
        std::vector<std::pair<int, long long>> hops;
        // Four cores make 12 ordered pairs, so 40 hops run into a fourth circuit and the replay is
        // compared beyond the first one.
        for (int k = 0; k < 40; ++k) {
            const THopPattern::THop hop = pattern.Next();
            hops.emplace_back(hop.Core, hop.Span.count());
        }
        return hops;
    };
    EXPECT_EQ(draw(9), draw(9));
    EXPECT_NE(draw(9), draw(10));
}

TEST(HopPattern, APlanOfHopsHasOneTurnOfEveryCorePerRound) {
    TRunRecord record;
    record.Settings = {"int", "Integer", 10, 3, {1, 2, 3}, false};
    record.Settings.Pattern = TLoadPattern::Hops;
    for (const int core : record.Settings.Cores)
        record.Cores.push_back({.Core = core});
    const TRunPlan plan(record);
    int turns = 0;
    for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
         place = plan.After(*place)) {
        // Rows are indices into the record's Cores, counted from 0, not the core numbers 1 to 3.
        // All three belong to the same turn.
        EXPECT_EQ(plan.Rows(*place), (std::vector<int>{0, 1, 2}));
        ++turns;
    }
    EXPECT_EQ(turns, 3);
}

// A seed whose first circuit over `Cores` cores fits well within `Turn`.
std::uint64_t QuickSeed(int Cores, std::chrono::milliseconds Turn) {
    std::vector<int> cores;
    for (int core = 1; core <= Cores; ++core)
        cores.push_back(core);
    // The search has no upper limit: it ends only when some seed draws short enough spans, so Turn
    // must leave room for Cores * (Cores - 1) + 1 hops.
    for (std::uint64_t seed = 1;; ++seed) {
        THopPattern pattern(cores, seed);
        std::chrono::microseconds total{};
        for (int k = 0; k <= Cores * (Cores - 1); ++k)
            total += pattern.Next().Span;
        // With a turn of 600 ms the circuit must total under 200 ms, which leaves the rest of the
        // turn for late wake-ups on a busy machine.
        if (total < Turn / 3)
            return seed;
    }
}

class HopsRun : public ::testing::Test {
protected:
    static constexpr auto Turn = 600ms;

    void SetUp() override {
        if (Processors::Count() < 2)
            GTEST_SKIP() << "needs two processors";
        // Three cores keep a circuit at 6 pairs, while the pool still gets a worker for each
        // processor.
        Cores = std::min(Processors::Count(), 3);
        pool.CreateWorkers(Processors::Count());
        const std::vector<int> cpus = Processors::CpuIds();
        for (size_t core = 0; core < cpus.size(); ++core) {
            // Every CPU is written as a core of its own with no sibling but itself, so the
            // topology of the real machine does not affect the run.
            const QString place =
                QStringLiteral("devices/system/cpu/cpu%1/topology/").arg(cpus[core]);
            sys.Write(place + "core_id", QByteArray::number(qsizetype(core)) + '\n');
            sys.Write(place + "thread_siblings_list", QByteArray::number(cpus[core]) + '\n');
        }
    }

    std::unique_ptr<TStabilityRun> Make() {
        TRunSettings settings{"int", {}, 1, 1, {}, false};
        for (int core = 1; core <= Cores; ++core)
            settings.Cores << core;
        settings.Pattern = TLoadPattern::Hops;
        settings.Seed = QuickSeed(Cores, Turn);
        auto run = std::make_unique<TStabilityRun>(pool, settings, folder.path(), sys.Root());
        run->SetTurnLengthForTesting(Turn);
        // The callback captures the fixture, which outlives the run because the tests keep the run
        // in a local variable.
        run->OnWrongResult = [this](int core, const QString&) {
            wrong.push_back(core);
        };
        return run;
    }

    void RunToEnd(TStabilityRun& Run) {
        QTimer watch;
        watch.setInterval(1ms);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // A core woken to carry the load reads as resting until its thread runs again.
            if (const int current = Run.CurrentCore(); current != 0)
                currentCores.insert(current);
            // A suspended thread is passed over, since its state tells nothing about the load. A
            // core counts as carrying only after it was seen resting, so the one that starts with
            // the load must rest and be woken before it enters the set.
            for (int core = 1; core <= Cores; ++core)
                if ((*pool.Threads())[size_t(core - 1)]->Suspended())
                    continue;
                else if (pool.Resting(core))
                    rested.insert(core);
                else if (rested.contains(core))
                    carried.insert(core);
        });
        watch.start();
        ASSERT_TRUE(StartAndAwaitEnd(Run)) << "the run did not end";
        for (int core = 1; core <= Cores; ++core)
            EXPECT_FALSE(pool.Resting(core)) << "core " << core << " kept resting";
    }

    int Cores = 2;
    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
    std::vector<int> wrong;
    std::set<int> rested;
    std::set<int> carried;      // once more after a rest
    std::set<int> currentCores; // that the run named as its current one
};

// The load goes to every core in the one turn of the round, each resting while others carry it,
// and each row counts only the time it carried it.
TEST_F(HopsRun, TheLoadGoesToEveryCoreInTurnAndEachRowGetsItsShare) {
    auto run = Make();
    RunToEnd(*run);
    // The sets hold distinct cores between 1 and Cores, so a size equal to Cores means that none
    // was missed.
    EXPECT_EQ(int(rested.size()), Cores);
    EXPECT_EQ(int(carried.size()), Cores);
    EXPECT_EQ(int(currentCores.size()), Cores) << "the run names the core that carries the load";
    const TRunRecord& done = run->Record();
    // A busy machine may leave a core too little of its processor: that is not a failure.
    EXPECT_NE(done.Outcome, TRunOutcome::Failed);
    // The limit is 1.5 turns, 0.9 s here. Rows that each claimed the whole 0.6 s would sum to 1.2
    // s on two cores and 1.8 s on three, above it in both cases.
    double sum = 0;
    for (const TCoreResult& row : done.Cores) {
        EXPECT_FALSE(CoreFailed(row.Outcome)) << row.Core;
        EXPECT_GT(row.TestedSeconds, 0) << row.Core;
        sum += row.TestedSeconds;
    }
    // Every row given the whole turn would come to a turn per core.
    EXPECT_LT(sum, 1.5 * std::chrono::duration<double>(Turn).count());
    const TJournalReading reading = ReadRunJournal(run->JournalPath());
    ASSERT_TRUE(reading.Record);
    EXPECT_EQ(reading.Record->Settings.Pattern, TLoadPattern::Hops);
}

// Core 2 always exists, because SetUp skips machines with fewer than two processors. The callback
// must name it exactly once, and the other rows must still pass.
TEST_F(HopsRun, AWrongResultIsBlamedOnTheCoreThatComputedIt) {
    auto run = Make();
    run->DrillWrongResult(2);
    RunToEnd(*run);
    EXPECT_EQ(wrong, std::vector<int>{2});
    const TRunRecord& done = run->Record();
    for (const TCoreResult& row : done.Cores)
        EXPECT_EQ(row.Outcome, row.Core == 2 ? TCoreOutcome::WrongResult : TCoreOutcome::Passed)
            << row.Core;
}

} // namespace
