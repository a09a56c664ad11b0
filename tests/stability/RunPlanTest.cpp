// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunPlan.h"
#include "platform/os/CpuTopology.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// A machine's CPUs: each list is one physical core's threads, in a package of its own or not.
struct TMachine {
    // A list's position becomes its core_id, so these ids run on from 0 through the whole machine
    // and do not restart in each package.
    std::vector<std::vector<int>> Cores;
    // The CPUs of each level 3 cache; none: the kernel lists no level 3 cache.
    std::vector<QByteArray> Caches{};
    bool Packages = true; // one per cache, or package 0 without caches; false: none told
};

// Counts threads, not physical cores. Build also takes the last CPU as this count less one, so a
// machine's CPUs must be numbered from 0 without gaps.
int CpuCount(const TMachine& Machine) {
    int cpus = 0;
    for (const std::vector<int>& core : Machine.Cores)
        cpus += int(core.size());
    return cpus;
}

// Below each level 3 cache sits a level 2 one of the CPU's own and above it a level 4 one of
// the whole machine, so that only the level 3 cache can tell the caches apart.
void Build(FakeSysfs& Sys, const TMachine& Machine) {
    for (size_t core = 0; core < Machine.Cores.size(); ++core) {
        // Both threads of a core get the same list: for the core {0, 4}, CPU 0 and CPU 4 each read
        // "0,4".
        QStringList siblings;
        for (const int cpu : Machine.Cores[core])
            siblings << QString::number(cpu);
        for (const int cpu : Machine.Cores[core]) {
            const QString folder = QStringLiteral("devices/system/cpu/cpu%1/").arg(cpu);
            Sys.Write(folder + "topology/core_id", QByteArray::number(qsizetype(core)) + '\n');
            Sys.Write(folder + "topology/thread_siblings_list", siblings.join(',').toLatin1());
            // Stays 0 for a CPU that no cache lists, which is how a machine without caches comes
            // to have package 0 throughout.
            int package = 0;
            for (size_t cache = 0; cache < Machine.Caches.size(); ++cache) {
                const QString list = QString::fromLatin1(Machine.Caches[cache]);
                // The list is expanded before the search, since "0-3" names CPU 2 without spelling
                // it out. A CPU found in no list gets no cache folders.
                const std::vector<int> shared = CpuTopology::ParseList(list);
                if (std::ranges::find(shared, cpu) == shared.end())
                    continue;
                package = int(cache);
                Sys.Write(folder + "cache/index2/level", "2\n");
                Sys.Write(folder + "cache/index2/shared_cpu_list", QByteArray::number(cpu));
                Sys.Write(folder + "cache/index3/level", "3\n");
                Sys.Write(folder + "cache/index3/shared_cpu_list", Machine.Caches[cache] + '\n');
                Sys.Write(folder + "cache/index4/level", "4\n");
                // For eight CPUs this reads "0-7". A reader that took the outermost cache would
                // see one single group, and one that took level 2 would see a group per CPU.
                Sys.Write(folder + "cache/index4/shared_cpu_list",
                          QByteArray("0-") + QByteArray::number(CpuCount(Machine) - 1));
            }
            if (Machine.Packages)
                Sys.Write(folder + "topology/physical_package_id",
                          QByteArray::number(package) + '\n');
        }
    }
}

// Makes a record from bare settings and lets PlaceCores fill in its rows from the fake tree. The
// tests hand the result to TRunPlan or NextTurn, which need those rows. The seed has a fixed
// default, so the random order is the same in each run of the tests.
TRunRecord Placed(const FakeSysfs& Sys, const QList<int>& Cores, TTurnOrder Order, int Threads = 1,
                  int Rounds = 2, std::uint64_t Seed = 0x5eed) {
    TRunRecord record;
    record.Settings.Cores = Cores;
    record.Settings.Order = Order;
    record.Settings.ThreadsPerCore = Threads;
    record.Settings.Rounds = Rounds;
    record.Seed = Seed;
    TRunPlan::PlaceCores(record, Sys.Root());
    return record;
}

// The core under test of every turn, round by round: "1 5 2 6 | 1 5 2 6".
std::string Walk(const TRunRecord& Record) {
    // Starts from a default TPlace and follows After until it gives nothing. A turn shows up as
    // its first row's core, so two threads tested together print one number: the turn of cores 1
    // and 5 reads "1".
    const TRunPlan plan(Record);
    QStringList rounds;
    QStringList turns;
    // Matches the round of a default TPlace. Were they to differ, the first pass would put an
    // empty round in front of the text.
    int round = 1;
    for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
         place = plan.After(*place)) {
        // A round is stored when the first turn of the next one turns up, so the last round has no
        // such moment and is added after the loop.
        if (place->Round != round) {
            rounds << turns.join(' ');
            turns.clear();
            round = place->Round;
        }
        turns << QString::number(Record.Cores[size_t(plan.Rows(*place).front())].Core);
    }
    rounds << turns.join(' ');
    return rounds.join(QStringLiteral(" | ")).toStdString();
}

// Cuts Walk's text at the separator Walk joins with, so the two must change together.
std::vector<std::string> Rounds(const TRunRecord& Record) {
    std::vector<std::string> rounds;
    for (const QString& round : QString::fromStdString(Walk(Record)).split(QStringLiteral(" | ")))
        rounds.push_back(round.toStdString());
    return rounds;
}

// Core numbers count from 1 and CPUs from 0: cores 1 to 4 are CPUs 0 to 3 in the first cache,
// cores 5 to 8 are CPUs 4 to 7 in the second.
const TMachine TwoCaches{{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}, {"0-3", "4-7"}};

// Spread deals one turn from each cache in rotation. Caches holding 1 2 3 4 and 5 6 7 8 give 1 5 2
// 6 3 7 4 8. Within a cache the chosen order holds: from 8 2 7 1 come the groups 8 7 and 2 1, and
// the cache of the first chosen core leads. When one cache runs out, the rest of the other
// follows, as in 1 4 2 3. With caches of even and odd CPUs, the dealing happens to give the
// ascending order.
TEST(RunPlan, SpreadAlternatesBetweenCachesAndAscendingKeepsTheCoresOrder) {
    const std::vector<std::vector<int>> eightCores{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
    const struct {
        const char* Name;
        TMachine Machine;
        TTurnOrder Order;
        int Threads;
        QList<int> Chosen;
        const char* Turns;
    } cases[] = {
        {"two caches",
         TwoCaches,
         TTurnOrder::Spread,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1 5 2 6 3 7 4 8 | 1 5 2 6 3 7 4 8"},
        {"two caches",
         TwoCaches,
         TTurnOrder::Ascending,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1 2 3 4 5 6 7 8 | 1 2 3 4 5 6 7 8"},
        {"two caches, the cores' own order",
         TwoCaches,
         TTurnOrder::Spread,
         1,
         {8, 2, 7, 1},
         "8 2 7 1 | 8 2 7 1"},
        {"uneven caches",
         {eightCores, {"0-2", "3"}},
         TTurnOrder::Spread,
         1,
         {1, 2, 3, 4},
         "1 4 2 3 | 1 4 2 3"},
        {"caches of scattered CPUs",
         {eightCores, {"0,2,4,6", "1,3,5,7"}},
         TTurnOrder::Spread,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1 2 3 4 5 6 7 8 | 1 2 3 4 5 6 7 8"},
        {"one cache",
         {eightCores, {"0-7"}},
         TTurnOrder::Spread,
         1,
         {1, 2, 3, 4},
         "1 2 3 4 | 1 2 3 4"},
        // A physical core's threads, CPUs n and n + 4, share its cache and its turn.
        {"two threads per core",
         {{{0, 4}, {1, 5}, {2, 6}, {3, 7}}, {"0,1,4,5", "2,3,6,7"}},
         TTurnOrder::Spread,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1 3 2 4 | 1 3 2 4"},
        {"one thread of two per core",
         {{{0, 4}, {1, 5}, {2, 6}, {3, 7}}, {"0,1,4,5", "2,3,6,7"}},
         TTurnOrder::Spread,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1 3 2 4 5 7 6 8 | 1 3 2 4 5 7 6 8"},
    };
    // Each case gets a new tree, since files left by a larger machine would add caches or packages
    // to the next one.
    for (const auto& c : cases) {
        FakeProcessors machine(CpuCount(c.Machine));
        FakeSysfs sys;
        Build(sys, c.Machine);
        EXPECT_EQ(Walk(Placed(sys, c.Chosen, c.Order, c.Threads)), c.Turns) << c.Name;
    }
}

// Without a level 3 cache the packages part the cores; without those the order stays ascending.
TEST(RunPlan, SpreadFallsBackToPackagesThenToAscending) {
    FakeProcessors machine(4);
    const std::vector<std::vector<int>> cores{{0}, {1}, {2}, {3}};
    {
        FakeSysfs sys;
        Build(sys, {cores});
        // Build gave all four CPUs package 0. Moving CPUs 2 and 3 to package 1 makes the groups 1
        // 2 and 3 4, hence 1 3 2 4.
        for (const int cpu : {2, 3})
            sys.Write(
                QStringLiteral("devices/system/cpu/cpu%1/topology/physical_package_id").arg(cpu),
                "1\n");
        const TRunRecord record = Placed(sys, {1, 2, 3, 4}, TTurnOrder::Spread);
        EXPECT_EQ(Walk(record), "1 3 2 4 | 1 3 2 4");
        // Row 2 is core 3, in the second package. Domains count from 1 here, which leaves 0 to
        // mean that a core has none.
        EXPECT_EQ(record.Cores[2].CacheDomain, 2);
    }
    {
        // One CPU without its level 3 cache: the caches of the others are not enough.
        FakeSysfs sys;
        Build(sys, {cores, {"0-1", "2-3"}, false});
        // The index3 folder and its CPU list stay; just the level changes. Code that went by the
        // folder's name would still find two caches and walk 1 3 2 4. Packages are left out of
        // this machine, or they would part the cores instead.
        sys.Write("devices/system/cpu/cpu3/cache/index3/level", "2\n");
        const TRunRecord record = Placed(sys, {1, 2, 3, 4}, TTurnOrder::Spread);
        EXPECT_EQ(Walk(record), "1 2 3 4 | 1 2 3 4");
        // The three CPUs that still have a level 3 cache must lose their domain as well, or the
        // order would rest on half the picture.
        for (const TCoreResult& row : record.Cores)
            EXPECT_EQ(row.CacheDomain, 0) << row.Core;
    }
}

// A permutation of every turn each round, drawn from the seed alone.
TEST(RunPlan, RandomShufflesEachRoundFromTheSeed) {
    FakeProcessors machine(8);
    FakeSysfs sys;
    Build(sys, TwoCaches);
    const QList<int> cores{1, 2, 3, 4, 5, 6, 7, 8};
    const TRunRecord record = Placed(sys, cores, TTurnOrder::Random, 1, 6);
    const std::vector<std::string> rounds = Rounds(record);
    // Stops the test here on a wrong count, because front() below needs at least one round.
    ASSERT_EQ(rounds.size(), 6u);
    for (const std::string& round : rounds) {
        // A multiset keeps duplicates, so a core tested twice in a round shows up as well as one
        // left out.
        std::multiset<std::string> turns;
        for (const QString& core : QString::fromStdString(round).split(' '))
            turns.insert(core.toStdString());
        EXPECT_EQ(turns, (std::multiset<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}))
            << round;
    }
    // Shuffling once and repeating that order would pass the permutation check above. Two
    // different rounds among the six are enough to rule it out.
    EXPECT_GT(std::set<std::string>(rounds.begin(), rounds.end()).size(), 1u)
        << "every round in the same order";
    EXPECT_NE(rounds.front(), "1 2 3 4 5 6 7 8");
    EXPECT_EQ(Walk(Placed(sys, cores, TTurnOrder::Random, 1, 6)), Walk(record))
        << "the same seed replays the order";
    // The seed differs from the default by one, 0x5eee against 0x5eed, so even neighbouring seeds
    // must lead to different walks.
    EXPECT_NE(Walk(Placed(sys, cores, TTurnOrder::Random, 1, 6, 0x5eee)), Walk(record));
}

// Each turn keeps a physical core's threads together, whatever the order.
TEST(RunPlan, EveryOrderKeepsAPhysicalCoresThreadsInOneTurn) {
    FakeProcessors machine(8);
    FakeSysfs sys;
    Build(sys, {{{0, 4}, {1, 5}, {2, 6}, {3, 7}}, {"0,1,4,5", "2,3,6,7"}});
    for (const TTurnOrder order : {TTurnOrder::Ascending, TTurnOrder::Spread, TTurnOrder::Random}) {
        const TRunRecord record = Placed(sys, {1, 2, 3, 4, 5, 6, 7, 8}, order, 2, 3);
        const TRunPlan plan(record);
        // Gathers cores over all rounds. Eight at the end means that both threads of each physical
        // core had their turn, not just the first row that Walk would show.
        std::set<int> tested;
        int turns = 0;
        for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
             place = plan.After(*place), ++turns) {
            const std::vector<int>& rows = plan.Rows(*place);
            // Ends the test on a wrong size, since rows[1] is read next.
            ASSERT_EQ(rows.size(), 2u) << OrderWord(order).toStdString();
            EXPECT_EQ(record.Cores[size_t(rows[0])].PhysicalCore,
                      record.Cores[size_t(rows[1])].PhysicalCore);
            for (const int row : rows) {
                tested.insert(record.Cores[size_t(row)].Core);
                // Each row is found where the walk met it.
                const std::optional<TRunPlan::TPlace> found = plan.PlaceOf(row, place->Round);
                ASSERT_TRUE(found);
                EXPECT_EQ(found->Index, place->Index) << OrderWord(order).toStdString();
            }
        }
        // Eight CPUs at two per turn make 4 turns a round, and three rounds make 12.
        EXPECT_EQ(turns, 4 * 3) << OrderWord(order).toStdString();
        EXPECT_EQ(tested.size(), 8u) << OrderWord(order).toStdString();
    }
}

// A resumed run reads its next turn from the journal's last one: in the run's own order.
TEST(RunPlan, NextTurnGoesOnInTheRunsOrder) {
    FakeProcessors machine(8);
    FakeSysfs sys;
    Build(sys, TwoCaches);
    for (const TTurnOrder order : {TTurnOrder::Ascending, TTurnOrder::Spread, TTurnOrder::Random}) {
        TRunRecord record = Placed(sys, {1, 2, 3, 4, 5, 6, 7, 8}, order, 1, 3);
        // The walk through After is the yardstick: pairs of core and round that NextTurn has to
        // reproduce one step at a time.
        std::vector<std::pair<int, int>> walked;
        const TRunPlan plan(record);
        for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
             place = plan.After(*place))
            walked.emplace_back(record.Cores[size_t(plan.Rows(*place).front())].Core, place->Round);
        ASSERT_EQ(walked.size(), 24u);
        // No turn has been recorded yet, so the run begins with the first turn of its order, which
        // need not be core 1 when shuffled.
        ASSERT_TRUE(NextTurn(record));
        EXPECT_EQ(NextTurn(record)->Core, walked[0].first);
        // Pretends the run stopped after each turn in succession. The step from k = 7 to 8 crosses
        // a round: in ascending order, core 8 of round 1 leads to core 1 of round 2.
        for (size_t k = 0; k < walked.size(); ++k) {
            record.LastTurn = TTurn{walked[k].first, walked[k].second, {}, false};
            const std::optional<TResumePoint> next = NextTurn(record);
            // After the 24th turn nothing is left to resume. Going on past this check would read
            // walked[24], beyond the end.
            if (k + 1 == walked.size()) {
                EXPECT_FALSE(next) << OrderWord(order).toStdString();
                continue;
            }
            ASSERT_TRUE(next) << OrderWord(order).toStdString() << " " << k;
            EXPECT_EQ(std::pair(next->Core, next->Round), walked[k + 1])
                << OrderWord(order).toStdString() << " after turn " << k;
        }
    }
}

TEST(RunPlan, OrderWordsReadBackAndOthersAreRefused) {
    for (const TTurnOrder order : {TTurnOrder::Ascending, TTurnOrder::Spread, TTurnOrder::Random})
        EXPECT_EQ(OrderFromWord(OrderWord(order)), order) << OrderWord(order).toStdString();
    // Reading a word back proves just that both directions agree; this pins the spelling itself.
    EXPECT_EQ(OrderWord(TTurnOrder::Spread), "spread");
    // Words must match exactly: a capital letter or a trailing space is refused, not folded or
    // trimmed.
    for (const char* word : {"", "Spread", "ascending ", "shuffle"})
        EXPECT_FALSE(OrderFromWord(QString::fromLatin1(word))) << word;
}

} // namespace
