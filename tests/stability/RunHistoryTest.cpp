// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunHistory.h"
#include "stability/RunJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes real journals into a temporary folder, reads them back as a history, and checks their
// order, their outcomes and the ranking of cores drawn from them. The fixture's runs start on this
// day and the two after it, and tests that add runs use later days so that theirs come first.
// Whether a journal object still exists matters: a run without an end counts as interrupted once
// its journal is closed, but as running while it is open.
const QDateTime Day(QDate(2026, 12, 15), QTime(10, 0, 0), Qt::OffsetFromUTC, 0);

TRunRecord Start(const QDateTime& At, const QList<int>& Cores) {
    TRunRecord run;
    run.Settings.KindKey = "int";
    run.Settings.Rounds = 1;
    run.Settings.Cores = Cores;
    run.Version = "2.3";
    run.Kernel = "6.1";
    run.Started = At;
    // The cpu is the core number less one throughout, so core 3 is on cpu 2; the turns written by
    // hand below keep to this.
    for (const int core : Cores)
        run.Cores.push_back({.Core = core, .Cpu = core - 1});
    return run;
}

TCoreResult Passed(int Core) {
    return {.Core = Core, .Cpu = Core - 1, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 60};
}

TCoreResult Wrong(int Core, int Errors, const char* Message) {
    // Starts from a passed result, so the 60 tested seconds count for a failed core as well.
    TCoreResult core = Passed(Core);
    core.Outcome = TCoreOutcome::WrongResult;
    core.Errors = Errors;
    core.FirstError = TFirstError{1, 2, Message};
    return core;
}

// A good run, a failed one, one the machine stopped in, and a file that is no journal.
class RunHistory : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The block ends the journal's life before the next one is opened, so that no test
            // finds it still being written.
            TRunJournal good(folder.path(), Start(Day, {1, 2, 3}));
            for (const int core : {1, 2, 3}) {
                good.Turn(core, core - 1, 1, Day.addSecs(core));
                good.Result(Passed(core), 1, Day.addSecs(core));
            }
            good.End(TRunOutcome::Passed, Day.addSecs(200));
        }
        {
            const QDateTime at = Day.addDays(1);
            TRunJournal failed(folder.path(), Start(at, {1, 2, 3}));
            failed.Turn(1, 0, 1, at);
            failed.Result(Passed(1), 1, at);
            failed.Turn(2, 1, 1, at);
            failed.Result(Wrong(2, 3, "lane 7"), 1, at);
            failed.Turn(3, 2, 1, at);
            failed.Result(Passed(3), 1, at);
            failed.End(TRunOutcome::Failed, at.addSecs(200));
        }
        {
            const QDateTime at = Day.addDays(2);
            TRunJournal frozen(folder.path(), Start(at, {3, 4}));
            // The turn gets no result and the run no end, which is what a machine that stopped in
            // the middle leaves behind. Core 3 is therefore the one blamed for the freeze.
            frozen.Turn(3, 2, 1, at);
        }
        // The name fits the pattern of a journal, so the file is picked up and has to be refused
        // for its content.
        QFile corrupt(folder.filePath("run-20261220T100000Z.jsonl"));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("{\"event\": \"start\", \"kind\n\x01\x02 not json\n");
    }

    QTemporaryDir folder;
};

TEST_F(RunHistory, ListsEveryRunNewestFirstAndNamesWhatItSkipped) {
    const TRunHistory history = ReadRunHistory(folder.path());
    ASSERT_EQ(history.Runs.size(), 3U);
    EXPECT_EQ(history.Runs[0].Record.Started, Day.addDays(2));
    EXPECT_EQ(history.Runs[0].Record.Outcome, TRunOutcome::Interrupted);
    EXPECT_EQ(history.Runs[1].Record.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(history.Runs[2].Record.Outcome, TRunOutcome::Passed);
    EXPECT_EQ(history.Runs[2].Record.Settings.Cores, (QList<int>{1, 2, 3}));
    const QString corrupt = folder.filePath("run-20261220T100000Z.jsonl");
    EXPECT_TRUE(history.Problems.contains(corrupt + " holds no start of a stability test"))
        << history.Problems.join('\n').toStdString();
    // A folder that does not exist gives an empty history, not an error.
    EXPECT_TRUE(ReadRunHistory(folder.filePath("absent")).Runs.empty());
}

// Runs started in the same second: their journals' numbers, not their names' letters, say which
// came later ("-10" after "-2", and a numbered one after the first).
TEST_F(RunHistory, RunsOfOneSecondAreNewestFirstByTheirNumber) {
    const QDateTime at = Day.addDays(5);
    // Each run tests a single core with the run's own number, which marks it: the newest is core
    // 11, and position k must hold core 11 - k. Sorted by name, "-10" would come before "-2".
    for (int run = 1; run <= 11; ++run) {
        TRunJournal journal(folder.path(), Start(at, {run}));
        journal.End(TRunOutcome::Stopped, at);
    }
    const TRunHistory history = ReadRunHistory(folder.path());
    // The fixture's three runs are in the folder too, but they are older and come after these
    // eleven.
    ASSERT_GE(history.Runs.size(), 11U);
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(history.Runs[size_t(k)].Record.Settings.Cores, QList<int>{11 - k}) << k;
}

TEST_F(RunHistory, ARunGoingOnIsRunningNotInterrupted) {
    // This object has to outlive the reading below, since its being open is what tells a running
    // test from an interrupted one.
    TRunJournal open(folder.path(), Start(Day.addDays(3), {1}));
    open.Turn(1, 0, 1, Day.addDays(3));
    const TRunHistory history = ReadRunHistory(folder.path());
    ASSERT_EQ(history.Runs.size(), 4U);
    EXPECT_EQ(history.Runs[0].Record.Outcome, TRunOutcome::Running);
    EXPECT_EQ(history.Runs[1].Record.Outcome, TRunOutcome::Interrupted);
}

TEST_F(RunHistory, RanksTheCoresWorstFirst) {
    const std::vector<TCoreHistory> ranked = RankCores(ReadRunHistory(folder.path()));
    ASSERT_EQ(ranked.size(), 4U);
    // Core 3 froze the machine once in three runs, Core 2 erred once in two: as many failures,
    // the greater share of Core 2's runs failed. Core 4 was never tested to its end.
    EXPECT_EQ(ranked[0].Core, 2);
    // Core 2 was in the first two runs, passing one and failing the other, at 60 seconds each:
    // hence 2 runs, 1 failure and 120 seconds.
    EXPECT_EQ(ranked[0].Runs, 2);
    EXPECT_EQ(ranked[0].FailedRuns, 1);
    EXPECT_EQ(ranked[0].WrongResults, 3);
    EXPECT_EQ(ranked[0].TestedSeconds, 120);
    ASSERT_TRUE(ranked[0].LastFailure);
    EXPECT_EQ(ranked[0].LastFailure->Started, Day.addDays(1));
    // The text joins the outcome's word and the message of the first error.
    EXPECT_EQ(ranked[0].LastFailure->What, "failed: lane 7");
    EXPECT_EQ(ranked[1].Core, 3);
    EXPECT_EQ(ranked[1].Freezes, 1);
    EXPECT_EQ(ranked[1].Runs, 3);
    // A freeze leaves no error message, so the text comes from the warning about the unfinished
    // run.
    EXPECT_TRUE(ranked[1].LastFailure->What.startsWith("froze the machine?: The machine stopped"));
    EXPECT_EQ(ranked[2].Core, 1);
    EXPECT_EQ(ranked[2].FailedRuns, 0);
    EXPECT_FALSE(ranked[2].LastFailure);
    EXPECT_EQ(ranked[3].Core, 4);
}

// Of as many failed runs and as large a share, the latest failure comes first; a machine check
// fails a core as a wrong result does.
TEST(RunHistoryRanking, TiesGoToTheLatestFailure) {
    TRunHistory history;
    // Day 0 fails core 1 and day 1 fails core 2. Each core then has one failure in two runs, and
    // the date alone can decide.
    for (int day = 0; day < 2; ++day) {
        TRunRecord run = Start(Day.addDays(day), {1, 2});
        run.Cores = {Passed(1), Passed(2)};
        TCoreResult& failing = run.Cores[size_t(day)];
        failing.Outcome = TCoreOutcome::MachineCheck;
        failing.MachineChecks = 2;
        // Put in front, because a history holds its newest run first.
        history.Runs.insert(history.Runs.begin(), {QString(), run});
    }
    const std::vector<TCoreHistory> ranked = RankCores(history);
    ASSERT_EQ(ranked.size(), 2U);
    EXPECT_EQ(ranked[0].Core, 2);
    EXPECT_EQ(ranked[0].MachineChecks, 2);
    // No first error was set, so the outcome's word stands alone, without a colon.
    EXPECT_EQ(ranked[0].LastFailure->What, "machine check");
    EXPECT_EQ(ranked[1].Core, 1);
}

} // namespace
