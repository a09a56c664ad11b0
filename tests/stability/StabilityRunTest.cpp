// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/StabilityRun.h"
#include "load/ProcessorTopology.h"
#include "platform/os/CpuFeatures.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "stability/RunSamples.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"
#include "support/FileSizeLimit.h"
#include "support/RunToEnd.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto Turn = 200ms;

TRunSettings Settings(int Rounds, bool StopOnError = false) {
    return {"int", {}, 1, Rounds, {1, 2}, StopOnError};
}

// A topology for the given CPUs: each list is one physical core's threads.
void AddTopology(FakeSysfs& Sys, const std::vector<std::vector<int>>& Cores) {
    for (size_t core = 0; core < Cores.size(); ++core) {
        QStringList siblings;
        for (const int cpu : Cores[core])
            siblings << QString::number(cpu);
        for (const int cpu : Cores[core]) {
            const QString folder = QStringLiteral("devices/system/cpu/cpu%1/topology/").arg(cpu);
            Sys.Write(folder + "physical_package_id", "0\n");
            Sys.Write(folder + "core_id", QByteArray::number(qsizetype(core)) + '\n');
            Sys.Write(folder + "thread_siblings_list", siblings.join(',').toLatin1() + '\n');
        }
    }
}

// "core:physical core.thread" per row, in the run's order.
std::string Places(const TRunRecord& Record) {
    QStringList out;
    for (const TCoreResult& row : Record.Cores)
        out << QStringLiteral("%1:%2.%3").arg(row.Core).arg(row.PhysicalCore).arg(row.Thread);
    return out.join(' ').toStdString();
}

// The journal's lines, each as its event name and the fields the tests look at.
std::vector<QJsonObject> JournalLines(const QString& Path) {
    QFile file(Path);
    std::vector<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.push_back(QJsonDocument::fromJson(line).object());
    return lines;
}

std::string Events(const std::vector<QJsonObject>& Lines) {
    QStringList out;
    for (const QJsonObject& line : Lines) {
        const QString event = line.value("event").toString();
        if (event == "turn" || event == "result")
            out << event + QString::number(line.value("core").toInt());
        else if (event == "idle")
            out << event + QString::number(line.value("after_core").toInt());
        else
            out << event;
    }
    return out.join(' ').toStdString();
}

const TMyThread& Worker(const TWorkerPool& pool, int core) {
    return *(*pool.Threads())[size_t(core - 1)];
}

// Two cores are all the run needs; the machine may have no more.
class StabilityRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (Processors::Count() < 2)
            GTEST_SKIP() << "needs two processors";
        ASSERT_TRUE(folder.isValid());
        pool.CreateWorkers(Processors::Count());
        // This machine's CPUs, each a physical core of its own.
        std::vector<std::vector<int>> cores;
        for (const int cpu : Processors::CpuIds())
            cores.push_back({cpu});
        AddTopology(sys, cores);
    }

    std::unique_ptr<TStabilityRun> Make(const TRunSettings& settings) {
        auto run = std::make_unique<TStabilityRun>(pool, settings, folder.path(), sys.Root());
        Watch(*run);
        return run;
    }

    // Both threads of two physical cores, CPUs 0,2 and 1,3, every thread under test; the
    // machine must have four processors.
    std::unique_ptr<TStabilityRun> MakeOnSiblings(FakeSysfs& topology) {
        AddTopology(topology, {{0, 2}, {1, 3}});
        pool.CreateWorkers(4);
        TRunSettings settings = Settings(1);
        settings.Cores = {1, 2, 3, 4};
        settings.ThreadsPerCore = 2;
        auto run = std::make_unique<TStabilityRun>(pool, settings, folder.path(), topology.Root());
        Watch(*run);
        return run;
    }

    void Watch(TStabilityRun& run) {
        run.SetTurnLengthForTesting(Turn);
        run.OnTurn = [this, &run](int core, int round) {
            turns.emplace_back(core, round);
            loadedAtTurn.push_back(LoadedCores(pool));
            EXPECT_EQ(run.CurrentCore(), core);
            if (onTurn)
                onTurn(core, round);
        };
        run.OnWrongResult = [this](int core, const QString& message) {
            wrong.emplace_back(core, message);
        };
        run.OnEnd = [this](const TRunRecord&) {
            ended = true;
        };
    }

    // Bounded: a run that does not end fails the test instead of hanging it.
    void RunToEnd(TStabilityRun& run, std::chrono::milliseconds most = 10s) {
        QEventLoop loop;
        QTimer::singleShot(most, &loop, &QEventLoop::quit);
        run.OnEnd = [&](const TRunRecord&) {
            ended = true;
            loop.quit();
        };
        if (!ended)
            loop.exec();
        ASSERT_TRUE(ended) << "the run did not end";
    }

    TRunRecord Journal(const TStabilityRun& run) {
        const TJournalReading reading = ReadRunJournal(run.JournalPath());
        EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
        EXPECT_TRUE(reading.Record);
        return reading.Record.value_or(TRunRecord{});
    }

    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
    std::vector<std::pair<int, int>> turns;
    std::vector<std::vector<int>> loadedAtTurn;
    std::vector<std::pair<int, QString>> wrong;
    std::function<void(int, int)> onTurn;
    bool ended = false;
};

TEST_F(StabilityRun, LoadsOneCoreAtATimeInCoreOrderRoundAfterRound) {
    auto run = Make(Settings(2));
    const auto started = std::chrono::steady_clock::now();
    run->Start();
    RunToEnd(*run);
    const double wholeRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::vector<std::pair<int, int>> expected{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(turns, expected);
    for (size_t k = 0; k < loadedAtTurn.size(); ++k)
        EXPECT_EQ(loadedAtTurn[k], std::vector<int>{turns[k].first}) << "turn " << k;
    EXPECT_TRUE(LoadedCores(pool).empty()) << "the last core stays loaded";
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Passed);
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Passed);
    for (const TCoreResult& row : journal.Cores) {
        EXPECT_EQ(row.Outcome, TCoreOutcome::Passed) << row.Core;
        // Each of its two turns ran its whole length; how much later a turn ended depends on
        // the machine's pace, never more than the run took.
        EXPECT_GE(row.TestedSeconds, 2 * std::chrono::duration<double>(Turn).count() - 0.01)
            << row.Core;
        EXPECT_LT(row.TestedSeconds, wholeRun) << row.Core;
    }
}

// The spin kind has no blocks to wait for at the end of a turn, nor results to check.
TEST_F(StabilityRun, RunsTheSpinKind) {
    TRunSettings spin = Settings(1);
    spin.KindKey = "spin";
    auto run = Make(spin);
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(Journal(*run).Outcome, TRunOutcome::Unchecked) << "spin checks nothing";
    EXPECT_EQ(run->Record().Settings.KindCaption, "Spin");
}

// When the drill strikes within core 2's turn: its first block, the middle, its last block.
// The worker that computed the wrong result is core 2's; a result collected only after the
// turn would be lost or counted in another turn.
enum class TMoment { Start, Middle, LastBlock };

class DrillMoment : public StabilityRun, public ::testing::WithParamInterface<TMoment> {};

// Holds the run's thread until the core has begun the corrupted block, so that the turn's end,
// overdue by then, falls inside that block.
void DrillIntoLastBlock(TWorkerPool& pool, int core) {
    pool.DrillWrongResult(core);
    const auto* worker = dynamic_cast<const TCheckedWorker*>((*pool.Threads())[size_t(core - 1)]);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (worker->CorruptionPending() && std::chrono::steady_clock::now() < deadline) {
    }
}

TEST_P(DrillMoment, WrongResultIsBlamedOnTheCoreThatComputedItWithinItsTurn) {
    auto run = Make(Settings(1));
    QTimer drill;
    drill.setSingleShot(true);
    drill.setTimerType(Qt::PreciseTimer);
    switch (GetParam()) {
    case TMoment::Start:
        run->DrillWrongResult(2);
        break;
    case TMoment::Middle:
        QObject::connect(&drill, &QTimer::timeout, [this] { pool.DrillWrongResult(2); });
        break;
    case TMoment::LastBlock:
        QObject::connect(&drill, &QTimer::timeout, [this] { DrillIntoLastBlock(pool, 2); });
        break;
    }
    onTurn = [&](int core, int) {
        if (core == 2)
            drill.start(GetParam() == TMoment::Middle ? Turn / 2 : Turn - 1ms);
    };
    run->Start();
    RunToEnd(*run);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 2);
    EXPECT_TRUE(wrong[0].second.startsWith(
        "Core 2 (physical core 2, thread 1): wrong result (Integer) after "))
        << wrong[0].second.toStdString();
    const TRunRecord journal = Journal(*run);
    ASSERT_EQ(journal.Cores.size(), 2u);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[0].Errors, 0);
    const TCoreResult& blamed = journal.Cores[1];
    EXPECT_EQ(blamed.Outcome, TCoreOutcome::WrongResult);
    EXPECT_EQ(blamed.Errors, 1);
    ASSERT_TRUE(blamed.FirstError);
    ASSERT_TRUE(blamed.FirstError->AfterSeconds) << "collected after its turn";
    EXPECT_EQ(journal.Outcome, TRunOutcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(AtTheStartInTheMiddleAndInTheLastBlock, DrillMoment,
                         ::testing::Values(TMoment::Start, TMoment::Middle, TMoment::LastBlock));

TEST_F(StabilityRun, StopOnErrorEndsTheRunAtTheFirstWrongResult) {
    auto run = Make(Settings(2, true));
    run->DrillWrongResult(1);
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(LoadedCores(pool).empty());
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::WrongResult);
    EXPECT_EQ(run->Record().Cores[1].Outcome, TCoreOutcome::Skipped);
}

// Going on, the failing core's turn ends at once and every other turn still comes.
TEST_F(StabilityRun, GoingOnAfterAWrongResultEndsOnlyThatTurn) {
    auto run = Make(Settings(2));
    // Each turn's standing is told once its result line is on the disk.
    std::vector<std::pair<int, TCoreOutcome>> results;
    run->OnResult = [&](const TCoreResult& row) {
        results.emplace_back(row.Core, row.Outcome);
        TRunRecord onDisk = Journal(*run);
        ASSERT_NE(onDisk.Core(row.Core), nullptr);
        EXPECT_EQ(onDisk.Cores[size_t(row.Core - 1)].Outcome, row.Outcome);
    };
    run->DrillWrongResult(1);
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    const std::vector<std::pair<int, TCoreOutcome>> told{{1, TCoreOutcome::WrongResult},
                                                         {2, TCoreOutcome::Passed},
                                                         {1, TCoreOutcome::WrongResult},
                                                         {2, TCoreOutcome::Passed}};
    EXPECT_EQ(results, told);
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::WrongResult);
    // Both cores had two turns, whose ends the machine's pace may delay alike; the failing one
    // ended well before its time.
    EXPECT_LT(journal.Cores[0].TestedSeconds,
              journal.Cores[1].TestedSeconds - std::chrono::duration<double>(Turn / 4).count())
        << "the failing turn went on";
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::Passed);
}

// Each turn is sampled at its first reading, and a wrong result where it was found, with what
// the machine told of the core's CPU and nothing it did not.
TEST_F(StabilityRun, SamplesEachTurnsCoreAtItsFirstReadingAndAtAFinding) {
    auto run = Make(Settings(1));
    TMachineReading reading;
    for (const int cpu : Processors::CpuIds())
        reading.Cpus.push_back({cpu, 99.5, 4.2, std::nullopt});
    onTurn = [&](int, int) {
        run->Observe(reading);
    };
    run->DrillWrongResult(1);
    run->Start();
    RunToEnd(*run);
    QStringList notes;
    const std::vector<TRunSample> samples = ReadSamples(run->JournalPath(), &notes);
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    std::vector<int> beats;
    int findings = 0;
    for (const TRunSample& sample : samples) {
        ASSERT_EQ(sample.Cores.size(), 1u);
        const TCoreSample& core = sample.Cores[0];
        EXPECT_EQ(core.BusyPercent, 99.5);
        EXPECT_EQ(core.GHz, 4.2);
        EXPECT_FALSE(core.Celsius) << "a temperature the machine did not tell";
        EXPECT_EQ(sample.Round, 1);
        if (sample.Finding) {
            EXPECT_EQ(core.Core, 1);
            ++findings;
        } else {
            beats.push_back(core.Core);
        }
    }
    EXPECT_EQ(beats, (std::vector<int>{1, 2}));
    EXPECT_GE(findings, 1);
    Journal(*run);
}

TEST_F(StabilityRun, StopReleasesTheCoreAndEndsTheJournalAsStopped) {
    auto run = Make(Settings(2));
    onTurn = [&](int core, int) {
        if (core == 2)
            QTimer::singleShot(50ms, [&] { run->Stop(); });
    };
    run->Start();
    RunToEnd(*run);
    EXPECT_TRUE(LoadedCores(pool).empty());
    EXPECT_FALSE(run->Running());
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Stopped);
    EXPECT_TRUE(journal.LastTurn && journal.LastTurn->Finished);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::Stopped) << "its turn was cut short";
    EXPECT_GT(journal.Cores[1].TestedSeconds, 0);
}

TEST_F(StabilityRun, ThermalStopEndsTheRunWithItsReasonOnTheCoreUnderTest) {
    auto run = Make(Settings(2));
    run->SetThermalLimit(80);
    TMachineReading cool;
    cool.Cpus.push_back(
        {.Cpu = Processors::CpuIds()[0], .BusyPercent = 100.0, .GHz = 3.5, .Celsius = 60.0});
    TMachineReading hot;
    hot.Hottest = TTemperature{.Chip = "coretemp", .Label = "Package id 0", .Celsius = 81};
    onTurn = [&](int, int) {
        run->Observe(cool);
        run->Observe(hot);
    };
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(run->StopReason(),
              "Stopped all tests: CPU package at 81 °C reached the limit of 80 °C");
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Stopped);
    const TCoreResult& first = journal.Cores[0];
    ASSERT_TRUE(first.FirstError);
    EXPECT_EQ(first.FirstError->Message, run->StopReason());
    EXPECT_EQ(first.MaxCelsius, 81.0) << "the hottest sensor stands in for the core's own";
    EXPECT_EQ(first.MaxGHz, 3.5);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::Untested);
    EXPECT_EQ(run->Record().Cores[1].Outcome, TCoreOutcome::Skipped);
}

// The machine froze in core 2's turn of round 1: the run goes on with core 1 of round 2, and
// core 2 keeps the blame.
TEST_F(StabilityRun, ResumesFromTheTurnAfterTheOneTheMachineStoppedIn) {
    {
        TRunRecord start;
        start.Settings = Settings(2);
        start.Started = QDateTime::currentDateTime().addSecs(-60);
        for (int core : start.Settings.Cores)
            start.Cores.push_back({.Core = core, .Cpu = core - 1});
        TRunJournal journal(folder.path(), start);
        journal.Turn(1, 0, 1);
        journal.Result({.Core = 1, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 1}, 1);
        journal.Turn(2, 1, 1);
    }
    const TUnfinishedRuns found = FindUnfinishedRuns(folder.path());
    ASSERT_EQ(found.Runs.size(), 1u);
    const TUnfinishedRun* unfinished = &found.Runs.front();
    TStabilityRun run(pool, *unfinished);
    Watch(run);
    run.Start();
    RunToEnd(run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(run.JournalPath(), unfinished->Path);
    const TRunRecord journal = Journal(run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_NEAR(journal.Cores[0].TestedSeconds, 1.2, 0.1);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
    EXPECT_TRUE(journal.Cores[1].FrozeMachine);
}

// The cores under test of every turn the plan of `Record` holds, round by round.
std::vector<std::pair<int, int>> PlannedTurns(const TRunRecord& Record) {
    const TRunPlan plan(Record);
    std::vector<std::pair<int, int>> planned;
    for (std::optional<TRunPlan::TPlace> place = TRunPlan::TPlace{}; place;
         place = plan.After(*place))
        planned.emplace_back(Record.Cores[size_t(plan.Rows(*place).front())].Core, place->Round);
    return planned;
}

// CPUs 0-1 and 2-3 share a level 3 cache each: the run goes from one to the other, and its
// journal keeps the order and the caches for a resumed run.
TEST_F(StabilityRun, SpreadTakesItsTurnsFromOneCacheToTheOther) {
    if (Processors::Count() < 4)
        GTEST_SKIP() << "needs four processors";
    FakeProcessors machine(4);
    pool.CreateWorkers(4);
    FakeSysfs topology;
    AddTopology(topology, {{0}, {1}, {2}, {3}});
    for (const int cpu : {0, 1, 2, 3}) {
        const QString cache = QStringLiteral("devices/system/cpu/cpu%1/cache/index3/").arg(cpu);
        topology.Write(cache + "level", "3\n");
        topology.Write(cache + "shared_cpu_list", cpu < 2 ? "0-1\n" : "2-3\n");
    }
    TRunSettings settings = Settings(1);
    settings.Cores = {1, 2, 3, 4};
    settings.Order = TTurnOrder::Spread;
    auto run = std::make_unique<TStabilityRun>(pool, settings, folder.path(), topology.Root());
    Watch(*run);
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {2, 1}, {4, 1}}));
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Passed);
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Settings.Order, TTurnOrder::Spread);
    std::vector<int> caches;
    for (const TCoreResult& row : journal.Cores)
        caches.push_back(row.CacheDomain);
    EXPECT_EQ(caches, (std::vector<int>{1, 1, 2, 2}));
}

// A random order is the seed's: a run with the same seed takes the same turns, and a run that
// resumes after the machine stopped goes on with the rest of them.
TEST_F(StabilityRun, ARandomOrderReplaysWithItsSeedAndGoesOnWhenResumed) {
    if (Processors::Count() < 4)
        GTEST_SKIP() << "needs four processors";
    FakeProcessors machine(4);
    pool.CreateWorkers(4);
    TRunSettings settings = Settings(2);
    settings.Cores = {1, 2, 3, 4};
    settings.Order = TTurnOrder::Random;
    settings.Seed = 0xfeed;
    {
        auto run = Make(settings);
        run->Start();
        RunToEnd(*run);
    }
    TRunRecord start;
    start.Settings = settings;
    start.Seed = *settings.Seed;
    start.Started = QDateTime::currentDateTime().addSecs(-60);
    for (int core : settings.Cores)
        start.Cores.push_back({.Core = core, .Cpu = core - 1});
    const std::vector<std::pair<int, int>> planned = PlannedTurns(start);
    ASSERT_EQ(planned.size(), 8u);
    EXPECT_EQ(turns, planned);
    EXPECT_NE(std::vector(planned.begin(), planned.begin() + 4),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));

    // The machine stopped in the fourth turn: the run goes on with the fifth.
    QTemporaryDir resumed;
    {
        TRunJournal journal(resumed.path(), start);
        for (size_t k = 0; k < 3; ++k) {
            journal.Turn(planned[k].first, planned[k].first - 1, planned[k].second);
            journal.Result({.Core = planned[k].first, .Outcome = TCoreOutcome::Passed},
                           planned[k].second);
        }
        journal.Turn(planned[3].first, planned[3].first - 1, planned[3].second);
    }
    const TUnfinishedRuns found = FindUnfinishedRuns(resumed.path());
    ASSERT_EQ(found.Runs.size(), 1u);
    EXPECT_EQ(found.Runs.front().Record.Settings.Order, TTurnOrder::Random);
    turns.clear();
    ended = false;
    TStabilityRun run(pool, found.Runs.front());
    Watch(run);
    run.Start();
    RunToEnd(run);
    EXPECT_EQ(turns, std::vector(planned.begin() + 4, planned.end()));
}

// No core is loaded without its turn on the disk: a full disk ends the run instead.
TEST_F(StabilityRun, AJournalThatCannotBeWrittenEndsTheRunBeforeTheNextCore) {
    auto run = Make(Settings(1));
    std::unique_ptr<FileSizeLimit> full;
    onTurn = [&](int, int) {
        full = std::make_unique<FileSizeLimit>(QFileInfo(run->JournalPath()).size() + 10);
    };
    run->Start();
    RunToEnd(*run);
    full.reset();
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(LoadedCores(pool).empty());
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Stopped);
    EXPECT_TRUE(run->StopReason().contains(run->JournalPath())) << run->StopReason().toStdString();
    EXPECT_EQ(run->Record().Cores[1].Outcome, TCoreOutcome::Skipped);
}

// A sample the disk cannot take ends the run there, as a turn line would: no core stays loaded
// with nothing on the disk telling of it.
TEST_F(StabilityRun, ASampleThatCannotBeWrittenEndsTheRun) {
    auto run = Make(Settings(1));
    TMachineReading reading;
    for (const int cpu : Processors::CpuIds())
        reading.Cpus.push_back({cpu, 99.5, std::nullopt, std::nullopt});
    std::unique_ptr<FileSizeLimit> full;
    onTurn = [&](int, int) {
        full = std::make_unique<FileSizeLimit>(QFileInfo(run->JournalPath()).size() + 10);
        run->Observe(reading);
    };
    run->Start();
    RunToEnd(*run);
    full.reset();
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(LoadedCores(pool).empty());
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Stopped);
    EXPECT_TRUE(run->StopReason().contains(run->JournalPath())) << run->StopReason().toStdString();
    EXPECT_EQ(run->Record().Cores[1].Outcome, TCoreOutcome::Skipped);
}

// Other programs on the core's processor: a turn that got less than half of it was hardly
// tested, and the run does not pass; one that only dipped for a while is told of and passes.
TEST_F(StabilityRun, ATurnWithTooLittleOfItsProcessorIsNotEnoughLoad) {
    const struct {
        int Competitors;
        std::chrono::milliseconds For;
        TCoreOutcome Outcome;
        TRunOutcome RunOutcome;
    } cases[] = {
        {2, 5000ms, TCoreOutcome::NotEnoughLoad, TRunOutcome::Incomplete},
        {1, 1200ms, TCoreOutcome::Unchecked, TRunOutcome::Unchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Competitors);
        ended = false;
        auto run = Make(TRunSettings{"spin", {}, 1, 1, {1}, false});
        // Room for one share window of 2 s however late its timer starts, and not for two.
        run->SetTurnLengthForTesting(3000ms);
        std::vector<std::pair<int, double>> low;
        run->OnNotEnoughLoad = [&](int core, double percent) {
            low.emplace_back(core, percent);
        };
        std::atomic<bool> compete{true};
        std::vector<std::thread> competitors;
        for (int k = 0; k < c.Competitors; ++k)
            competitors.emplace_back([&] {
                Processors::SetThreadAffinityMask(pthread_self(), CoreNumber2CoreMask(1));
                const auto deadline = std::chrono::steady_clock::now() + c.For;
                while (compete.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < deadline) {
                }
            });
        run->Start();
        RunToEnd(*run);
        compete = false;
        for (std::thread& competitor : competitors)
            competitor.join();
        ASSERT_EQ(low.size(), 1u) << "the dip is told of either way";
        EXPECT_EQ(low[0].first, 1);
        EXPECT_LT(low[0].second, 90);
        EXPECT_EQ(Journal(*run).Cores[0].Outcome, c.Outcome);
        EXPECT_EQ(run->Record().Outcome, c.RunOutcome) << "too little load is no wrong result";
    }
}

// The goldens are agreed on before the first turn, on the run's own cores first. A core that
// computes one unlike the others is blamed, in its row when the run tests it, never the core
// under test; the run goes on.
TEST_F(StabilityRun, ACoreThatDissentsFromTheGoldensIsBlamedAndTheRunGoesOn) {
    const QString dissent = "Core 2: wrong result (Integer) while agreeing on the golden results";
    // A run of one core agrees with the kind's reference, never with a core it was not given.
    const struct {
        QList<int> Cores;
        std::vector<std::pair<int, int>> Turns;
        std::vector<TCoreOutcome> Outcomes;
        std::vector<std::pair<int, QString>> Wrong;
        QJsonArray GoldenCores;
        QJsonArray Dissenters;
    } cases[] = {
        {{1, 2},
         {{1, 1}, {2, 1}},
         {TCoreOutcome::Passed, TCoreOutcome::WrongResult},
         {{2, dissent}},
         {1, 2},
         {2}},
        {{1}, {{1, 1}}, {TCoreOutcome::Passed}, {}, {1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cores.size());
        turns.clear();
        wrong.clear();
        ended = false;
        TRunSettings settings = Settings(1);
        settings.Cores = c.Cores;
        pool.Goldens().DrillCore(2);
        auto run = Make(settings);
        run->Start();
        RunToEnd(*run);
        EXPECT_EQ(wrong, c.Wrong);
        EXPECT_EQ(turns, c.Turns);
        const TRunRecord record = Journal(*run);
        for (size_t k = 0; k < c.Outcomes.size(); ++k)
            EXPECT_EQ(record.Cores[k].Outcome, c.Outcomes[k]) << "core " << k + 1;

        QFile journal(run->JournalPath());
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = journal.readAll().split('\n');
        const QJsonObject golden = QJsonDocument::fromJson(lines[1]).object();
        EXPECT_EQ(golden["event"], "golden") << "the line after the start";
        EXPECT_EQ(golden["cores"], c.GoldenCores);
        EXPECT_EQ(golden["dissenters"], c.Dissenters);
        EXPECT_GE(golden["agreed"].toInt(), 4);
    }
}

// The rotation agrees on the goldens of every kind it runs before the first turn, and each
// computes them alike on healthy cores.
TEST_F(StabilityRun, TheRotationAgreesOnEveryKindsGoldensAndPasses) {
    TRunSettings settings = Settings(1);
    settings.KindKey = "all";
    auto run = Make(settings);
    run->Start();
    RunToEnd(*run, 60s);
    EXPECT_TRUE(wrong.empty()) << wrong.front().second.toStdString();
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Passed);
    QStringList agreed;
    QFile journal(run->JournalPath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    for (const QByteArray& line : journal.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event["event"] == "golden" && event["dissenters"].toArray().isEmpty() &&
            event["agreed"].toInt() > 0)
            agreed << event["kind"].toString();
    }
    QStringList expected;
    for (const TLoadKind* kind : RotationKinds())
        expected << QString::fromUtf8(kind->Key);
    EXPECT_EQ(agreed, expected);
}

TEST_F(StabilityRun, RefusesToStartWhatItCannotRun) {
    struct TCase {
        const char* Why;
        TRunSettings Settings;
    };
    TRunSettings noAvx2 = Settings(1);
    noAvx2.KindKey = "avx2";
    TRunSettings missingCore = Settings(1);
    missingCore.Cores = {1, Processors::Count() + 1};
    TRunSettings unknownKind = Settings(1);
    unknownKind.KindKey = "nope";
    const TCase cases[] = {{"a kind the processor lacks", noAvx2},
                           {"a core the machine lacks", missingCore},
                           {"an unknown kind", unknownKind}};
    CpuFeatures::OverrideForTesting(TCpuFeatures{.Sse2 = true});
    for (const TCase& refused : cases) {
        auto run = Make(refused.Settings);
        EXPECT_THROW(run->Start(), Exception) << refused.Why;
        EXPECT_FALSE(run->Running()) << refused.Why;
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << refused.Why << ": a journal was begun";
    }
    CpuFeatures::OverrideForTesting(std::nullopt);

    pool.RunThread(2, true);
    auto run = Make(Settings(1));
    EXPECT_THROW(run->Start(), Exception) << "a core already loaded";
    pool.RunThread(2, false);
}

TEST_F(StabilityRun, TimeLeftCountsTheRestOfTheTurnAndTheTurnsAfterIt) {
    auto run = Make(TRunSettings{"int", {}, 1, 3, {1, 2}, false});
    run->SetTurnLengthForTesting(2s);
    run->Start();
    EXPECT_EQ(run->TimeLeft(), 12s);
    EXPECT_EQ(run->CurrentRound(), 1);
    run->Stop();
    EXPECT_EQ(run->TimeLeft(), 0s);
    EXPECT_EQ(run->CurrentCore(), 0);
}

// With both threads, a chosen core brings its siblings, and the threads of a physical core
// follow each other; with one, the order stays the cores'.
TEST_F(StabilityRun, PlacesEachCoreOnItsPhysicalCore) {
    using TCores = std::vector<std::vector<int>>;
    const struct {
        const char* Name;
        TCores Topology;
        int Threads;
        QList<int> Chosen;
        const char* Rows;
    } cases[] = {
        {"two threads per core", {{0, 2}, {1, 3}}, 2, {1, 2, 3, 4}, "1:1.1 3:1.2 2:2.1 4:2.2"},
        {"two threads per core", {{0, 2}, {1, 3}}, 2, {4}, "2:2.1 4:2.2"},
        {"two threads per core", {{0, 2}, {1, 3}}, 1, {1, 2, 3, 4}, "1:1.1 2:2.1 3:1.2 4:2.2"},
        {"hybrid", {{0, 1}, {2}, {3}}, 2, {2, 3}, "1:1.1 2:1.2 3:2.1"},
        {"hybrid", {{0, 1}, {2}, {3}}, 2, {1, 2, 3, 4}, "1:1.1 2:1.2 3:2.1 4:3.1"},
        {"no siblings", {{0}, {1}}, 2, {1, 2}, "1:1.1 2:2.1"},
    };
    for (const auto& c : cases) {
        size_t cpus = 0;
        for (const std::vector<int>& core : c.Topology)
            cpus += core.size();
        FakeProcessors machine{int(cpus)};
        FakeSysfs topology;
        AddTopology(topology, c.Topology);
        TRunSettings settings = Settings(1);
        settings.Cores = c.Chosen;
        settings.ThreadsPerCore = c.Threads;
        const TStabilityRun run(pool, settings, folder.path(), topology.Root());
        EXPECT_EQ(Places(run.Record()), c.Rows) << c.Name << ", " << c.Threads << " threads";
    }
}

// Both threads of a physical core are loaded in its turn, each checked on its own: a wrong
// result names the thread that computed it.
TEST_F(StabilityRun, BothThreadsOfAPhysicalCoreTakeTheirTurnTogether) {
    FakeProcessors machine(4);
    FakeSysfs topology;
    auto run = MakeOnSiblings(topology);
    run->DrillWrongResult(3);
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(turns, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(loadedAtTurn, (std::vector<std::vector<int>>{{1, 3}, {2, 4}}));
    EXPECT_TRUE(LoadedCores(pool).empty());
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 3);
    EXPECT_TRUE(
        wrong[0].second.startsWith("Core 3 (physical core 1, thread 2): wrong result (Integer)"))
        << wrong[0].second.toStdString();
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(Places(journal), "1:1.1 3:1.2 2:2.1 4:2.2");
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
    EXPECT_EQ(journal.Cores[2].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[3].Outcome, TCoreOutcome::Passed);
    QList<int> siblings;
    for (const QJsonObject& line : JournalLines(run->JournalPath()))
        if (line.value("event") == "turn")
            for (const QJsonValue& sibling : line.value("sibling_cores").toArray())
                siblings << sibling.toInt();
    EXPECT_EQ(siblings, (QList<int>{3, 4}));
}

// The turn waits for the last block of each thread it loads, not only the first one's: a wrong
// result there is the turn's own, in its one result line.
TEST_F(StabilityRun, TheSecondThreadsLastBlockIsBlamedWithinTheTurn) {
    FakeProcessors machine(4);
    FakeSysfs topology;
    auto run = MakeOnSiblings(topology);
    QTimer drill;
    drill.setSingleShot(true);
    drill.setTimerType(Qt::PreciseTimer);
    QObject::connect(&drill, &QTimer::timeout, [this] { DrillIntoLastBlock(pool, 3); });
    onTurn = [&](int core, int) {
        if (core == 1)
            drill.start(Turn - 1ms);
    };
    run->Start();
    RunToEnd(*run);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 3);
    const TRunRecord journal = Journal(*run);
    const TCoreResult& blamed = journal.Cores[1];
    ASSERT_EQ(blamed.Core, 3);
    EXPECT_EQ(blamed.Outcome, TCoreOutcome::WrongResult);
    ASSERT_TRUE(blamed.FirstError);
    EXPECT_TRUE(blamed.FirstError->AfterSeconds) << "collected after its turn";
    int results = 0;
    for (const QJsonObject& line : JournalLines(run->JournalPath()))
        results += line.value("event") == "result" && line.value("core") == 3;
    EXPECT_EQ(results, 1);
}

// Every core is parked while idle, and the idle's line is on the disk before it begins.
TEST_F(StabilityRun, IdlesBetweenCoresWithEveryCoreParked) {
    TRunSettings settings = Settings(1);
    settings.IdleSeconds = 1;
    auto run = Make(settings);
    std::vector<std::pair<int, int>> idles;
    std::string eventsAtIdle;
    run->OnIdle = [&](int core, int seconds) {
        idles.emplace_back(core, seconds);
        EXPECT_TRUE(LoadedCores(pool).empty());
        EXPECT_EQ(run->CurrentCore(), 0);
        eventsAtIdle = Events(JournalLines(run->JournalPath()));
    };
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(idles, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(eventsAtIdle, "start golden turn1 result1 idle1");
    EXPECT_EQ(Events(JournalLines(run->JournalPath())),
              "start golden turn1 result1 idle1 turn2 result2 end");
    EXPECT_EQ(Journal(*run).Outcome, TRunOutcome::Passed);
}

// The memory's EDAC counters rise during a turn: told, journaled and read back, blamed on no
// core; the uncorrected error fails the run that every core passed.
TEST_F(StabilityRun, TheMemorysErrorsAreBlamedOnNoCoreAndAnUncorrectedOneFailsTheRun) {
    sys.Write("devices/system/edac/mc/mc0/ce_count", "5\n");
    sys.Write("devices/system/edac/mc/mc0/ue_count", "0\n");
    auto run = Make(Settings(1));
    std::vector<QString> warnings;
    run->OnWarning = [&](const QString& message) {
        if (message.startsWith("Memory error"))
            warnings.push_back(message);
    };
    onTurn = [&](int core, int) {
        if (core == 1) {
            sys.Write("devices/system/edac/mc/mc0/ce_count", "7\n");
            sys.Write("devices/system/edac/mc/mc0/ue_count", "1\n");
        }
    };
    run->Start();
    RunToEnd(*run);

    const TRunRecord& done = run->Record();
    EXPECT_EQ(done.Outcome, TRunOutcome::Failed);
    for (const TCoreResult& row : done.Cores)
        EXPECT_EQ(row.Outcome, TCoreOutcome::Passed) << row.Core;
    EXPECT_EQ(done.CorrectedMemoryErrors, 2) << "the 5 before the run are not its";
    EXPECT_EQ(done.UncorrectedMemoryErrors, 1);
    std::ranges::sort(warnings);
    EXPECT_EQ(warnings, (std::vector<QString>{
                            "Memory error: memory controller mc0, DIMM n/a: 1 uncorrected error",
                            "Memory error: memory controller mc0, DIMM n/a: 2 corrected errors"}))
        << QStringList(warnings.begin(), warnings.end()).join('\n').toStdString();
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(journal.CorrectedMemoryErrors, 2);
    EXPECT_EQ(journal.UncorrectedMemoryErrors, 1);
}

// A fixture kernel log: a record on the CPU under test fails its core; one on a CPU outside the
// run and one during the idle are told and blamed on no core.
TEST_F(StabilityRun, AMachineCheckOnTheCpuUnderTestFailsItsCore) {
    FakeSysfs root;
    root.Write("proc/interrupts", "           CPU0       CPU1\n"
                                  "MCE:          0          0   Machine check exceptions\n");
    root.Write("dev/kmsg", "");
    const auto record = [&](int Sequence, int Cpu, int Bank) {
        root.Append("dev/kmsg",
                    QStringLiteral("0,%1,%2,-;mce: [Hardware Error]: CPU %3: Machine Check: 0 Bank "
                                   "%4: 9c00\n")
                        .arg(Sequence)
                        .arg(Sequence * 10)
                        .arg(Cpu)
                        .arg(Bank)
                        .toLatin1());
    };
    TRunSettings settings = Settings(1);
    settings.IdleSeconds = 1;
    auto run = Make(settings);
    run->SetMachineCheckWatchForTesting(
        [&] { return std::make_unique<TMachineCheckWatch>(root.Root()); }, 10ms);
    std::vector<QString> warnings;
    run->OnWarning = [&](const QString& message) {
        warnings.push_back(message);
    };
    const int firstCpu = Processors::CpuIds()[0];
    const int secondCpu = Processors::CpuIds()[1];
    onTurn = [&](int core, int) {
        if (core == 1) {
            record(1, firstCpu, 3);
            record(2, 63, 2);
        }
    };
    run->OnIdle = [&](int, int) {
        record(3, secondCpu, 4);
    };
    run->Start();
    RunToEnd(*run);

    const TRunRecord& done = run->Record();
    EXPECT_EQ(done.Outcome, TRunOutcome::Failed);
    const TCoreResult& blamed = done.Cores[0];
    EXPECT_EQ(blamed.Outcome, TCoreOutcome::MachineCheck);
    EXPECT_EQ(blamed.MachineChecks, 1);
    ASSERT_TRUE(blamed.FirstError);
    EXPECT_TRUE(blamed.FirstError->Message.startsWith(
        "Core 1 (physical core 1, thread 1): machine check (bank 3) during Integer after "))
        << blamed.FirstError->Message.toStdString();
    EXPECT_EQ(done.Cores[1].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(done.Cores[1].MachineChecks, 0);
    EXPECT_EQ(warnings,
              (std::vector<QString>{
                  "Machine check on CPU 63, which is not under test: machine check (bank 2)",
                  QStringLiteral("Machine check on CPU %1 during the idle after Core 1: machine "
                                 "check (bank 4)")
                      .arg(secondCpu)}))
        << QStringList(warnings.begin(), warnings.end()).join('\n').toStdString();
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::MachineCheck);
    EXPECT_EQ(journal.Cores[0].MachineChecks, 1);
    int lines = 0;
    for (const QJsonObject& line : JournalLines(run->JournalPath()))
        lines += line.value("event") == "machine_check";
    EXPECT_EQ(lines, 3);
}

// A seed whose first rest outlasts the first turn, so the second turn begins with the second
// span whatever the timing, and both turns rest long after a short load.
TRunSettings BurstSettings() {
    TRunSettings settings = Settings(1);
    settings.Pattern = TLoadPattern::Bursts;
    const auto restsEarlyInEachTurn = [](std::uint64_t seed) {
        TBurstPattern pattern(seed);
        const TBurst first = pattern.Next();
        const TBurst second = pattern.Next();
        return first.Load <= Turn / 4 && first.Rest >= Turn && second.Load <= Turn / 4 &&
               second.Rest >= Turn / 2;
    };
    settings.Seed = 1;
    while (!restsEarlyInEachTurn(*settings.Seed))
        ++*settings.Seed;
    return settings;
}

// In bursts the core under test rests within its turn, on its own; the journal tells the
// pattern.
TEST_F(StabilityRun, BurstsRestTheCoreUnderTestWithinItsTurn) {
    auto run = Make(BurstSettings());
    std::set<int> rested;
    QTimer watch;
    watch.setInterval(1ms);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (run->CurrentCore() != 0 && pool.Resting(run->CurrentCore())) {
            rested.insert(run->CurrentCore());
            EXPECT_FALSE(Worker(pool, run->CurrentCore()).Suspended())
                << "a checked worker rests on its own";
        }
    });
    watch.start();
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(rested, (std::set<int>{1, 2}));
    EXPECT_TRUE(LoadedCores(pool).empty());
    for (int core = 1; core <= 2; ++core)
        EXPECT_FALSE(pool.Resting(core)) << "core " << core << " kept resting after its turn";
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Settings.Pattern, TLoadPattern::Bursts);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::Passed);
}

// A wrong result ends a bursting turn wherever the burst is, blamed on the core that computed
// it, and leaves no core resting.
TEST_F(StabilityRun, AWrongResultInBurstsIsBlamedOnItsCore) {
    auto run = Make(BurstSettings());
    run->DrillWrongResult(2);
    run->Start();
    RunToEnd(*run);
    for (int core = 1; core <= 2; ++core)
        EXPECT_FALSE(pool.Resting(core)) << "core " << core << " kept resting after its turn";
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 2);
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
}

// The drill corrupts the turn's block and the first computation again: the retest reproduces it
// once, and the other core computes it right.
TEST_F(StabilityRun, ADrilledBlockIsReproducedOnceAndCorrectOnTheOtherCore) {
    TRunSettings settings = Settings(1);
    settings.Retests = 4;
    auto run = Make(settings);
    std::vector<std::pair<int, QString>> retests;
    run->OnRetest = [&](int core, const QString& message) {
        retests.emplace_back(core, message);
    };
    run->DrillWrongResult(2);
    run->Start();
    RunToEnd(*run);
    ASSERT_EQ(retests.size(), 1u);
    EXPECT_EQ(retests[0].first, 2);
    EXPECT_EQ(retests[0].second,
              "Core 2 (physical core 2, thread 1): reproduced 1 of 4 on Core 2; correct on Core 1");
    const TRunRecord journal = Journal(*run);
    EXPECT_FALSE(journal.Cores[0].Retest);
    ASSERT_TRUE(journal.Cores[1].Retest);
    EXPECT_EQ(RetestText(*journal.Cores[1].Retest),
              "reproduced 1 of 4 on Core 2; correct on Core 1");
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
    EXPECT_TRUE(LoadedCores(pool).empty());
}

// A core that computes every block wrong reproduces its block every time; the other core does
// not, so the fault is the core's.
TEST_F(StabilityRun, ACoreThatAlwaysComputesWrongReproducesEveryRetest) {
    TRunSettings settings = Settings(1);
    settings.Retests = 6;
    auto run = Make(settings);
    std::vector<QString> retests;
    run->OnRetest = [&](int, const QString& message) {
        retests.push_back(message);
    };
    run->Start(); // sets the kind, which may replace the workers
    pool.CorruptEveryBlockForTesting(2);
    RunToEnd(*run);
    ASSERT_EQ(retests.size(), 1u);
    EXPECT_EQ(retests[0],
              "Core 2 (physical core 2, thread 1): reproduced 6 of 6 on Core 2; correct on Core 1");
    EXPECT_EQ(run->Record().Cores[0].Outcome, TCoreOutcome::Passed);
}

// Retests run beside the run's thread, which goes on answering; a stop then waits for them and
// keeps what they found.
TEST_F(StabilityRun, RetestsLeaveTheRunAnsweringAndAStopKeepsTheirResult) {
    TRunSettings settings = Settings(1);
    settings.Retests = 100;
    auto run = Make(settings);
    run->DrillWrongResult(1);
    int ticks = 0;
    QTimer tick;
    tick.setInterval(1ms);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Core 1's turn is settled and core 2's has not begun: its retests are under way.
        const TCoreResult& failed = run->Record().Cores[0];
        if (turns.size() == 1 && failed.Outcome == TCoreOutcome::WrongResult && !failed.Retest &&
            ++ticks == 3)
            run->Stop();
    });
    tick.start();
    run->Start();
    RunToEnd(*run);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(turns.size(), 1u);
    ASSERT_TRUE(run->Record().Cores[0].Retest);
    EXPECT_EQ(run->Record().Cores[0].Retest->Runs, 100);
    EXPECT_EQ(Events(JournalLines(run->JournalPath())), "start golden turn1 result1 retest end");
}

} // namespace
