// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"
#include "stability/RunPlan.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"
#include "support/RunToEnd.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Checks a stability run that loads all its chosen cores together: how its rounds are planned,
// written to the journal, reported and resumed. The plan tests work on records filled in by hand,
// while the run tests start a run on a worker pool over three fake processors and a fake sysfs,
// with turns cut to this length. In this mode a round is one turn, noted under the first core with
// the others as its siblings. The run's turn callback gathers turns and loaded cores in the
// fixture for the checks that follow the end of the run.
constexpr auto Turn = 200ms;

TRunSettings AllAtOnce(int Rounds, QList<int> Cores) {
    TRunSettings settings;
    settings.KindKey = "int";
    settings.SecondsPerCore = 1;
    settings.Rounds = Rounds;
    settings.Cores = std::move(Cores);
    settings.AllAtOnce = true;
    return settings;
}

// Makes one row per core in the order given, with core 1 on processor 0. Row 0 is therefore core
// 1, which the index lists below count on.
TRunRecord Placed(const TRunSettings& Settings) {
    TRunRecord record;
    record.Settings = Settings;
    for (const int core : Settings.Cores)
        record.Cores.push_back({.Core = core, .Cpu = core - 1});
    return record;
}

// Reads one JSON object per line and skips the empty piece after the last line break. A file that
// cannot be opened gives an empty list, so callers must check for that before using the first
// line.
std::vector<QJsonObject> JournalLines(const QString& Path) {
    QFile file(Path);
    std::vector<QJsonObject> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.push_back(QJsonDocument::fromJson(line).object());
    return lines;
}

// Every order gives a round one turn of every row, however many cores: its length is the
// turn's, not the turn's times the cores.
TEST(AllAtOncePlan, ARoundIsOneTurnOfEveryCore) {
    for (const TTurnOrder order : {TTurnOrder::Ascending, TTurnOrder::Spread, TTurnOrder::Random})
        for (const int threads : {1, 2}) {
            TRunSettings settings = AllAtOnce(3, {1, 2, 3, 4});
            settings.Order = order;
            settings.ThreadsPerCore = threads;
            const TRunPlan plan(Placed(settings));
            // Walks the plan from its default place until After gives no further one. Three rounds
            // must give three places, not the twelve that four cores in turn would take.
            std::vector<TRunPlan::TPlace> places;
            for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
                 place = plan.After(*place))
                places.push_back(*place);
            ASSERT_EQ(places.size(), 3u) << OrderWord(order).toStdString() << threads;
            // The rows are expected in ascending order whichever turn order is set.
            for (const TRunPlan::TPlace& place : places)
                EXPECT_EQ(plan.Rows(place), (std::vector<int>{0, 1, 2, 3}));
            // Rounds count from 1: with 4 of 10 seconds gone in round 1, 6 seconds remain, and two
            // more rounds add 20. The four cores do not multiply this.
            EXPECT_EQ(plan.TimeLeft({0, 1}, 10s, 4s, false), 26s);
            EXPECT_EQ(plan.TimeLeft({0, 3}, 10s, 10s, false), 0s);
        }
}

// A resumed run goes on with the round after the one the machine stopped in.
TEST(AllAtOncePlan, NextTurnIsTheNextRound) {
    TRunRecord record = Placed(AllAtOnce(3, {1, 2, 3}));
    // Core 1 heads the turn and the siblings complete it, so round 2 is over for all three and
    // none of them is resumed within it.
    record.LastTurn = TTurn{.Core = 1, .Round = 2, .Since = {}, .Siblings = {2, 3}};
    const std::optional<TResumePoint> next = NextTurn(record);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Core, 1);
    EXPECT_EQ(next->Round, 3);
    // Round 3 of 3 was the last, so there is no turn left to resume.
    record.LastTurn->Round = 3;
    EXPECT_FALSE(NextTurn(record));
}

class AllAtOnceRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a folder for the
        // journal.
        ASSERT_TRUE(folder.isValid());
        pool.CreateWorkers(3);
    }

    // To be called before the run starts. The callback holds references to the fixture and the run
    // and notes the loaded cores at the moment a turn begins; the Core it receives is just the
    // first of the three.
    void Watch(TStabilityRun& Run) {
        Run.SetTurnLengthForTesting(Turn);
        Run.OnTurn = [this, &Run](int Core, int Round) {
            turns.emplace_back(Core, Round);
            loadedAtTurn.push_back(LoadedCores(pool));
            EXPECT_EQ(Run.TurnCores(), (std::vector<int>{1, 2, 3}));
        };
    }

    // Declared before the pool, so the fake processors are in place when the pool is made and
    // until it is destroyed.
    FakeProcessors machine{3};
    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
    std::vector<std::pair<int, int>> turns;
    std::vector<std::vector<int>> loadedAtTurn;
};

// Each round loads the three cores together for one turn; a wrong result is blamed on the core
// that computed it alone, and the journal and the report tell that the cores ran together.
TEST_F(AllAtOnceRun, LoadsEveryCoreTogetherAndBlamesEachOnItsOwn) {
    TStabilityRun run(pool, AllAtOnce(2, {1, 2, 3}), folder.path(), sys.Root());
    Watch(run);
    run.DrillWrongResult(2);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    // The wall time of the whole run is the upper bound for each core's tested time; a turn
    // counted once per core could exceed it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
    EXPECT_EQ(loadedAtTurn, (std::vector<std::vector<int>>{{1, 2, 3}, {1, 2, 3}}));
    // Once the run has ended, no worker may still be under load.
    EXPECT_TRUE(LoadedCores(pool).empty());

    const TRunRecord& record = run.Record();
    ASSERT_EQ(record.Cores.size(), 3u);
    EXPECT_EQ(record.Outcome, TRunOutcome::Failed);
    for (const TCoreResult& row : record.Cores) {
        EXPECT_EQ(row.Outcome, row.Core == 2 ? TCoreOutcome::WrongResult : TCoreOutcome::Passed)
            << row.Core;
        // The wrong result ended the first round's turn for all three; the second ran whole,
        // and the three shared every turn rather than one after another.
        EXPECT_GE(row.TestedSeconds, std::chrono::duration<double>(Turn).count() - 0.01);
        EXPECT_DOUBLE_EQ(row.TestedSeconds, record.Cores[0].TestedSeconds);
        EXPECT_LT(row.TestedSeconds, seconds);
    }
    // Index 1 is core 2, as the rows keep the order of the settings. The assertion protects the
    // access to the error that follows.
    ASSERT_TRUE(record.Cores[1].FirstError);
    EXPECT_TRUE(record.Cores[1].FirstError->Message.startsWith("Core 2"))
        << record.Cores[1].FirstError->Message.toStdString();

    const std::vector<QJsonObject> lines = JournalLines(run.JournalPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().value("all_at_once"), true);
    // Two rounds must leave two turn lines, not one for each of the three cores.
    int turnLines = 0;
    for (const QJsonObject& line : lines)
        if (line.value("event") == "turn") {
            ++turnLines;
            EXPECT_EQ(line.value("core"), 1);
            EXPECT_EQ(line.value("sibling_cores").toArray(), (QJsonArray{2, 3}));
        }
    EXPECT_EQ(turnLines, 2);
    // Reads the same file through the journal reader, which must rebuild the setting and core 2's
    // failure without adding any notes.
    const TJournalReading reading = ReadRunJournal(run.JournalPath());
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    EXPECT_TRUE(reading.Record->Settings.AllAtOnce);
    EXPECT_EQ(reading.Record->Cores[1].Outcome, TCoreOutcome::WrongResult);

    // The report is made from the run's own record and not from the journal, so the setting has to
    // be carried there as well.
    const QJsonObject report = RunReportJson(record);
    EXPECT_EQ(report.value("all_at_once"), true);
    EXPECT_EQ(report.value("cores").toArray().size(), 3);
}

// The machine stopped in round 2 of 3 with every core loaded: all three froze it, and the
// resumed run goes on with round 3 alone.
TEST_F(AllAtOnceRun, AResumedRunGoesOnWithTheNextRound) {
    TRunRecord start = Placed(AllAtOnce(3, {1, 2, 3}));
    start.Started = QDateTime::currentDateTime().addSecs(-60);
    {
        // Writes the journal of a run cut short: a first round with one second credited to each
        // core, then a second turn without results. The block ends the journal object before the
        // folder is searched.
        TRunJournal journal(folder.path(), start);
        journal.Turn(1, 0, 1, QDateTime::currentDateTime(), {2, 3});
        for (const int core : {1, 2, 3})
            journal.Result({.Core = core, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 1}, 1);
        journal.Turn(1, 0, 2, QDateTime::currentDateTime(), {2, 3});
    }
    const TUnfinishedRuns found = FindUnfinishedRuns(folder.path());
    ASSERT_EQ(found.Runs.size(), 1u);
    const TUnfinishedRun& unfinished = found.Runs.front();
    EXPECT_TRUE(unfinished.Record.Settings.AllAtOnce);
    for (const TCoreResult& row : unfinished.Record.Cores)
        EXPECT_TRUE(row.FrozeMachine) << row.Core;
    ASSERT_TRUE(unfinished.ResumeAt);
    EXPECT_EQ(unfinished.ResumeAt->Round, 3);

    // Built from the unfinished run and not from settings, so each row goes on from the one second
    // it already has.
    TStabilityRun run(pool, unfinished);
    Watch(run);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Only round 3 may be announced; rounds 1 and 2 are not run again.
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 3}}));
    // The journal's one second and the resumed turn of 0.2 seconds add up, so with the small
    // margin each core needs at least 1.19 seconds.
    for (const TCoreResult& row : run.Record().Cores) {
        EXPECT_GE(row.TestedSeconds, 1 + std::chrono::duration<double>(Turn).count() - 0.01);
        EXPECT_LT(row.TestedSeconds, 1 + seconds) << row.Core;
    }
}

} // namespace
