// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/BackgroundLoad.h"
#include "platform/os/MachineChecks.h"
#include "platform/os/Processors.h"
#include "stability/MetricsFile.h"
#include "stability/RunJournal.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"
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
#include <set>

namespace {

using namespace std::chrono_literals;

// Starts real stability runs with a second core loaded beside the core under test, and checks whom
// each finding is charged to. The fixture turns a test's settings into a run whose callbacks
// gather turns, wrong results and low shares in vectors. A test lets the run end, then compares
// those vectors with the run's record and with the journal read back from disk. The callbacks
// write into the fixture, so a run has to go before it does, and the vectors keep growing over
// several runs of one test unless cleared. The last test loads nothing: it writes journals and
// reads them back, some with an edited start line.
constexpr auto Turn = 200ms;

// Every CPU of the machine a physical core of its own.
void AddTopology(FakeSysfs& Sys) {
    const std::vector<int> cpus = Processors::CpuIds();
    for (size_t core = 0; core < cpus.size(); ++core) {
        // The folder takes the CPU's id but core_id takes its place in the list: ids 0, 2 and 5
        // would get the core ids 0, 1 and 2.
        const QString folder = QStringLiteral("devices/system/cpu/cpu%1/topology/").arg(cpus[core]);
        Sys.Write(folder + "physical_package_id", "0\n");
        Sys.Write(folder + "core_id", QByteArray::number(qsizetype(core)) + '\n');
        // Each CPU lists itself as its only sibling, so the run sees no shared cores even where
        // the real machine has two threads to a core.
        Sys.Write(folder + "thread_siblings_list", QByteArray::number(cpus[core]) + '\n');
    }
}

// Counts the journal lines whose event is the one asked for. The empty piece after the last
// newline parses to an empty object and matches nothing, and a file that cannot be opened counts
// 0, which fails a test that expects 1.
int Lines(const QString& Path, const QString& Event) {
    QFile file(Path);
    int count = 0;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            count += QJsonDocument::fromJson(line).object().value("event") == Event;
    return count;
}

// Runs of the integer kind on this machine's first cores, each turn short.
class BackgroundRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp here and the test's body is not run, so the tests may use cores 1
        // and 2 without asking again.
        if (Processors::Count() < 2)
            GTEST_SKIP() << "needs two processors";
        ASSERT_TRUE(folder.isValid());
        // One worker per processor: thread k of the pool is core k + 1, which RunToEnd relies on.
        pool.CreateWorkers(Processors::Count());
        AddTopology(sys);
    }

    // Takes the settings by value and overwrites kind, length, rounds and seed, so a test fills in
    // only the cores and the background. A test may still replace a callback after this returns,
    // as the machine check test does with OnTurn.
    std::unique_ptr<TStabilityRun> Make(TRunSettings Settings) {
        Settings.KindKey = "int";
        Settings.SecondsPerCore = 1;
        Settings.Rounds = 1;
        Settings.Seed = 7;
        auto run = std::make_unique<TStabilityRun>(pool, Settings, folder.path(), sys.Root());
        run->SetTurnLengthForTesting(Turn);
        // The pool is asked at the moment the turn is told, so the background has to be loaded by
        // then to appear in the list.
        run->OnTurn = [this](int core, int) {
            loadedAtTurn.emplace_back(core, LoadedCores(pool));
        };
        run->OnWrongResult = [this](int core, const QString& message) {
            wrong.emplace_back(core, message);
        };
        run->OnNotEnoughLoad = [this](int core, double) {
            lowShares.push_back(core);
        };
        return run;
    }

    // Bounded: a run that does not end fails the test instead of hanging it.
    void RunToEnd(TStabilityRun& Run) {
        // A failed assertion returns from here, so the workers of a run still going are not also
        // reported as kept loaded.
        ASSERT_TRUE(StartAndAwaitEnd(Run)) << "the run did not end";
        // The end of a run has to leave no trace in the pool: every worker suspended and none
        // still marked as resting, background cores included. Threads count from 0 and cores from
        // 1.
        for (size_t k = 0; k < pool.Threads()->size(); ++k) {
            EXPECT_TRUE((*pool.Threads())[k]->Suspended()) << "core " << k + 1 << " kept loaded";
            EXPECT_FALSE(pool.Resting(int(k) + 1)) << "core " << k + 1 << " kept resting";
        }
    }

    // Reads the journal back from disk, so a test can compare what was written with what the run
    // holds in memory. A note from the reader or a missing record is a failure of its own here.
    TRunRecord Journal(const TStabilityRun& Run) {
        const TJournalReading reading = ReadRunJournal(Run.JournalPath());
        EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
        EXPECT_TRUE(reading.Record);
        return reading.Record.value_or(TRunRecord{});
    }

    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
    // One entry per turn: the core under test, then the loaded cores. The order of the cores
    // counts in the comparison, and core 2's turn is expected as {1, 2} too.
    std::vector<std::pair<int, std::vector<int>>> loadedAtTurn;
    std::vector<std::pair<int, QString>> wrong;
    std::vector<int> lowShares;
};

// Runs each test below once per background load, with a pool, folder and vectors of its own each
// time.
class DrilledBackground : public BackgroundRun,
                          public ::testing::WithParamInterface<TBackgroundLoad> {};

// Core 2 carries the background of core 1's turn and computes the drilled block there: its own
// row fails, told as its finding beside core 1, and core 1 passes.
TEST_P(DrilledBackground, AWrongResultOnACoreOfTheRunIsItsOwn) {
    TRunSettings settings;
    // BackgroundCores stays empty, so the run's own cores carry the background: core 2 beside core
    // 1's turn, then core 1 beside core 2's.
    settings.Cores = {1, 2};
    settings.Background = GetParam();
    auto run = Make(settings);
    run->DrillWrongResult(2);
    RunToEnd(*run);
    ASSERT_EQ(loadedAtTurn.size(), 2u);
    EXPECT_EQ(loadedAtTurn[0], (std::pair<int, std::vector<int>>{1, {1, 2}}));
    EXPECT_EQ(loadedAtTurn[1], (std::pair<int, std::vector<int>>{2, {1, 2}}));
    // Core 2 is loaded in both turns, yet its drilled result is told once, from the turn in which
    // it was background.
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 2);
    EXPECT_TRUE(wrong[0].second.endsWith(", under the background load beside Core 1"))
        << wrong[0].second.toStdString();
    EXPECT_TRUE(lowShares.empty());
    const TRunRecord& done = run->Record();
    EXPECT_EQ(done.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(done.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(done.Cores[1].Outcome, TCoreOutcome::WrongResult);
    // The optional is asserted before the next line reads through it.
    ASSERT_TRUE(done.Cores[1].FirstError);
    EXPECT_TRUE(done.Cores[1].FirstError->AfterSeconds) << "loaded since the turn began";
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.Settings.Background, GetParam());
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Cores[1].Outcome, TCoreOutcome::WrongResult);
}

// A core outside the run has no row: its finding is told by its number and fails the run, still
// not the core under test beside it; the journal keeps it.
TEST_P(DrilledBackground, AWrongResultOnACoreOutsideTheRunFailsTheRunNotTheCoreUnderTest) {
    TRunSettings settings;
    // One core under test gives one turn and one row. Core 2 is loaded only because
    // BackgroundCores names it.
    settings.Cores = {1};
    settings.Background = GetParam();
    settings.BackgroundCores = {2};
    auto run = Make(settings);
    run->DrillWrongResult(2);
    RunToEnd(*run);
    ASSERT_EQ(loadedAtTurn.size(), 1u);
    EXPECT_EQ(loadedAtTurn[0].second, (std::vector<int>{1, 2}));
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].first, 2);
    EXPECT_TRUE(wrong[0].second.startsWith("Core 2: ")) << wrong[0].second.toStdString();
    EXPECT_TRUE(wrong[0].second.endsWith(", under the background load beside Core 1"))
        << wrong[0].second.toStdString();
    const TRunRecord& done = run->Record();
    EXPECT_EQ(done.Cores[0].Outcome, TCoreOutcome::Passed);
    // The run keeps this count beside its rows: with no row at fault, the 1 here is what goes with
    // the Failed outcome. The same number has to come back from the journal and show in the
    // report.
    EXPECT_EQ(done.BackgroundErrors, 1);
    EXPECT_EQ(done.Outcome, TRunOutcome::Failed);
    EXPECT_EQ(Lines(run->JournalPath(), "background_error"), 1);
    const TRunRecord journal = Journal(*run);
    EXPECT_EQ(journal.BackgroundErrors, 1);
    EXPECT_EQ(journal.Cores[0].Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(journal.Settings.BackgroundCores, QList<int>{2});
    EXPECT_EQ(RunReportJson(done)["background_errors"], 1);
}

// None is left out because it loads nothing beside the turn's core, so the expected {1, 2} could
// not hold. The word of each load ends the test's name, which GoogleTest needs to be unique.
INSTANTIATE_TEST_SUITE_P(LightBurstsAndFull, DrilledBackground,
                         ::testing::Values(TBackgroundLoad::Light, TBackgroundLoad::Bursts,
                                           TBackgroundLoad::Full),
                         [](const auto& Info) { return BackgroundWord(Info.param).toStdString(); });

// A machine check on the CPU of a core that carries the background is that core's: its row's
// when it is in the run, else a line of its own that fails the run.
TEST_F(BackgroundRun, AMachineCheckOnABackgroundCoreIsItsOwn) {
    const struct {
        QList<int> Cores;
        QList<int> BackgroundCores;
        // The second case fills this in without using it, as its record has only core 1's row.
        TCoreOutcome Second; // of core 2's row, where it has one
        int BackgroundErrors;
    } cases[] = {
        {{1, 2}, {}, TCoreOutcome::MachineCheck, 0},
        {{1}, {2}, TCoreOutcome::Untested, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cores.size());
        // Both cases share one fixture, and the first leaves its finding here; the count of 1
        // below needs an empty start.
        wrong.clear();
        // A root for the machine check watch alone, while the run keeps the fixture's. It is new
        // for each case, so the line logged in the first is not found again in the second.
        FakeSysfs root;
        // These counts stay at 0 through the run, so the check is told by the kernel log line
        // alone.
        root.Write("proc/interrupts", "           CPU0       CPU1\n"
                                      "MCE:          0          0   Machine check exceptions\n");
        root.Write("dev/kmsg", "");
        TRunSettings settings;
        settings.Cores = c.Cores;
        settings.BackgroundCores = c.BackgroundCores;
        settings.Background = TBackgroundLoad::Full;
        auto run = Make(settings);
        // The run gets a function that makes the watch, not a watch. It refers to this case's
        // root, which is declared before the run and so outlives it.
        run->SetMachineCheckWatchForTesting(
            [&] { return std::make_unique<TMachineCheckWatch>(root.Root()); }, 10ms);
        // The id comes from the list because CPU ids may have gaps; core 2 is the second entry,
        // whatever its number.
        const int secondCpu = Processors::CpuIds()[1];
        // Replaces the fixture's callback, so loadedAtTurn stays empty here. The line is logged
        // only in core 1's turn, while core 2 is background; logging it in core 2's turn too would
        // make a second finding.
        run->OnTurn = [&](int core, int) {
            if (core == 1)
                root.Append("dev/kmsg",
                            QStringLiteral("0,1,10,-;mce: [Hardware Error]: CPU %1: Machine Check: "
                                           "0 Bank 4: 9c00\n")
                                .arg(secondCpu)
                                .toLatin1());
        };
        RunToEnd(*run);
        const TRunRecord& done = run->Record();
        EXPECT_EQ(done.Cores[0].Outcome, TCoreOutcome::Passed);
        EXPECT_EQ(done.Cores[0].MachineChecks, 0);
        if (done.Cores.size() > 1) {
            EXPECT_EQ(done.Cores[1].Outcome, c.Second);
            EXPECT_EQ(done.Cores[1].MachineChecks, 1);
        }
        // The finding is counted in one place: in core 2's row with 0 here, or with no such row as
        // 1 here. The run fails either way.
        EXPECT_EQ(done.BackgroundErrors, c.BackgroundErrors);
        EXPECT_EQ(done.Outcome, TRunOutcome::Failed);
        ASSERT_EQ(wrong.size(), 1u);
        EXPECT_EQ(wrong[0].first, 2);
        EXPECT_TRUE(wrong[0].second.endsWith(", under the background load beside Core 1"))
            << wrong[0].second.toStdString();
        EXPECT_EQ(Journal(*run).BackgroundErrors, c.BackgroundErrors);
    }
}

TEST_F(BackgroundRun, NoneLoadsOnlyTheTurnsCore) {
    TRunSettings settings;
    settings.Cores = {1, 2};
    // Names a background core while the load stays at its default, to show that the list alone
    // loads nothing: core 1's turn has only core 1.
    settings.BackgroundCores = {2};
    auto run = Make(settings);
    RunToEnd(*run);
    ASSERT_EQ(loadedAtTurn.size(), 2u);
    EXPECT_EQ(loadedAtTurn[0].second, std::vector<int>{1});
    EXPECT_EQ(loadedAtTurn[1].second, std::vector<int>{2});
    EXPECT_EQ(run->Record().Outcome, TRunOutcome::Passed);
}

TEST_F(BackgroundRun, RefusesABackgroundCoreTheMachineDoesNotHave) {
    TRunSettings settings;
    settings.Cores = {1};
    settings.Background = TBackgroundLoad::Full;
    // Cores count from 1, so on a machine of 8 processors this asks for core 9, the first that
    // does not exist. Making the run accepts it; Start refuses.
    settings.BackgroundCores = {Processors::Count() + 1};
    auto run = Make(settings);
    EXPECT_ANY_THROW(run->Start());
    EXPECT_FALSE(run->Running());
}

// Light and bursts rest their cores in spans of their own; full never does.
TEST_F(BackgroundRun, LightAndBurstsRestTheBackgroundCoresAndFullDoesNot) {
    for (const TBackgroundLoad load :
         {TBackgroundLoad::Light, TBackgroundLoad::Bursts, TBackgroundLoad::Full}) {
        TRunSettings settings;
        settings.Cores = {1, 2};
        settings.Background = load;
        auto run = Make(settings);
        std::set<int> rested;
        // Looks at the pool each millisecond while the run goes. The timer is declared after the
        // run and the set, so it goes first and no tick can reach them once they are gone.
        QTimer watch;
        watch.setInterval(1ms);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The core under test is passed over. Over two turns each core is background once, so
            // light has to show both 1 and 2.
            for (const int core : {1, 2})
                if (core != run->CurrentCore() && pool.Resting(core))
                    rested.insert(core);
        });
        watch.start();
        RunToEnd(*run);
        const std::set<int> expected =
            load == TBackgroundLoad::Full ? std::set<int>{} : std::set<int>{1, 2};
        // A burst may outlast a turn: bursts need only one of them to have rested.
        if (load == TBackgroundLoad::Bursts)
            EXPECT_FALSE(rested.empty());
        else
            EXPECT_EQ(rested, expected) << BackgroundWord(load).toStdString();
        EXPECT_EQ(run->Record().Outcome, TRunOutcome::Passed) << BackgroundWord(load).toStdString();
    }
}

// The journal's start line keeps the background and its cores; a start line from before either
// was written reads as none, and a word that is not one is refused.
TEST(BackgroundJournal, TheStartLineKeepsEachSetting) {
    QTemporaryDir folder;
    for (const TBackgroundLoad load : {TBackgroundLoad::None, TBackgroundLoad::Light,
                                       TBackgroundLoad::Bursts, TBackgroundLoad::Full})
        for (const QList<int>& cores : {QList<int>{}, QList<int>{2, 4}}) {
            TRunRecord start;
            // The run's cores 1 and 3 share nothing with the background's 2 and 4, so a reader
            // that mixed up the two lists would fail.
            start.Settings = {"int", "Integer", 60, 1, {1, 3}, false};
            start.Settings.Background = load;
            start.Settings.BackgroundCores = cores;
            start.Started = QDateTime::currentDateTime();
            start.Cores = {{.Core = 1, .Cpu = 0}, {.Core = 3, .Cpu = 2}};
            QTemporaryDir runs;
            const TRunJournal journal(runs.path(), start);
            // The journal is still open and has had nothing but its start, so the start line must
            // be on the disk once the constructor is done.
            const TJournalReading reading = ReadRunJournal(journal.Path());
            const std::string what = BackgroundWord(load).toStdString();
            ASSERT_TRUE(reading.Record) << what;
            EXPECT_TRUE(reading.Notes.isEmpty()) << what;
            EXPECT_EQ(reading.Record->Settings.Background, load) << what;
            EXPECT_EQ(reading.Record->Settings.BackgroundCores, cores) << what;
            // Report and metrics are made from the record read back, not from the one written, so
            // a setting lost in the journal would show here as well.
            const QJsonObject report = RunReportJson(*reading.Record);
            EXPECT_EQ(report["background"], BackgroundWord(load));
            EXPECT_EQ(report["background_cores"].toArray().size(), cores.size());
            EXPECT_TRUE(
                MetricsText(*reading.Record)
                    .contains(
                        QStringLiteral("background=\"%1\"").arg(BackgroundWord(load)).toUtf8()))
                << what;
        }

    // Writes a real start line with the light load, lets the caller change its JSON, and returns
    // what the reader makes of a journal that holds only that line.
    const auto startLine = [&](const std::function<void(QJsonObject&)>& Change) {
        TRunRecord start;
        start.Settings = {"int", "Integer", 60, 1, {1}, false};
        start.Settings.Background = TBackgroundLoad::Light;
        start.Started = QDateTime::currentDateTime();
        start.Cores = {{.Core = 1, .Cpu = 0}};
        QTemporaryDir runs;
        QString path;
        {
            const TRunJournal journal(runs.path(), start);
            path = journal.Path();
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        file.close();
        Change(line);
        // Truncating drops the old text, and the compact form keeps the object on one line, as the
        // journal has one object per line.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        file.close();
        return ReadRunJournal(path);
    };
    // The line said light before both fields went, so reading none can only come from their
    // absence.
    const TJournalReading old = startLine([](QJsonObject& line) {
        line.remove("background");
        line.remove("background_cores");
    });
    ASSERT_TRUE(old.Record);
    EXPECT_EQ(old.Record->Settings.Background, TBackgroundLoad::None);
    EXPECT_TRUE(old.Record->Settings.BackgroundCores.isEmpty());
    // The capital letter in the first word is enough to have it refused, as is an unknown word or
    // a number in place of a word.
    for (const QJsonValue& bad : {QJsonValue("Light"), QJsonValue("half"), QJsonValue(1)})
        EXPECT_FALSE(startLine([&](QJsonObject& line) { line["background"] = bad; }).Record)
            << QJsonDocument(QJsonArray{bad}).toJson().toStdString();
    // Cores count from 1, so a 0 in the list makes the whole line unreadable, not just that entry.
    EXPECT_FALSE(
        startLine([](QJsonObject& line) { line["background_cores"] = QJsonArray{0}; }).Record);
}

} // namespace
