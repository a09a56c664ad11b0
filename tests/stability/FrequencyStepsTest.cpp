// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/FrequencySteps.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/Exceptions.h"
#include "stability/FrequencyRestore.h"
#include "stability/RunJournal.h"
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
#include <linux/capability.h>
#include <set>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A cpufreq policy as the kernel shows it; an empty list writes no
// scaling_available_frequencies.
struct TPolicy {
    // In kHz, as cpufreq writes its files: 800000 is 800 MHz and 3600000 is 3.6 GHz.
    qint64 MinKHz = 800000;
    qint64 MaxKHz = 3600000;
    // The driver's frequencies in one line, separated by spaces, in the order the file is to show
    // them.
    QByteArray Available{};
    QByteArray Governor = "schedutil";
};

// The path is relative to the root, as FakeSysfs takes it. Code that opens the file itself has to
// put Sys.Root() in front.
QString PolicyFile(int Cpu, const char* Name) {
    return QStringLiteral("devices/system/cpu/cpu%1/cpufreq/%2").arg(Cpu).arg(Name);
}

void AddPolicy(FakeSysfs& Sys, int Cpu, const TPolicy& Policy) {
    Sys.Write(PolicyFile(Cpu, "cpuinfo_min_freq"), QByteArray::number(Policy.MinKHz) + '\n');
    Sys.Write(PolicyFile(Cpu, "cpuinfo_max_freq"), QByteArray::number(Policy.MaxKHz) + '\n');
    // The scaling limits start equal to the hardware's range, so a fresh policy is one that nobody
    // has lowered. Tests for narrower limits overwrite these two files.
    Sys.Write(PolicyFile(Cpu, "scaling_min_freq"), QByteArray::number(Policy.MinKHz) + '\n');
    Sys.Write(PolicyFile(Cpu, "scaling_max_freq"), QByteArray::number(Policy.MaxKHz) + '\n');
    Sys.Write(PolicyFile(Cpu, "scaling_governor"), Policy.Governor + '\n');
    if (!Policy.Available.isEmpty())
        Sys.Write(PolicyFile(Cpu, "scaling_available_frequencies"), Policy.Available + '\n');
}

// The upper limit as it stands in the file, or -1 where it cannot be opened, which is no limit a
// test expects.
qint64 Limit(const FakeSysfs& Sys, int Cpu) {
    QFile file(Sys.Root() + '/' + PolicyFile(Cpu, "scaling_max_freq"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

std::vector<QJsonObject> JournalLines(const QString& Path) {
    QFile file(Path);
    std::vector<QJsonObject> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.push_back(QJsonDocument::fromJson(line).object());
    return lines;
}

QStringList Events(const std::vector<QJsonObject>& Lines) {
    QStringList events;
    for (const QJsonObject& line : Lines)
        events << line.value("event").toString();
    return events;
}

// Each way the kernel keeps Haldrix from the limit has its own reason.
TEST(CpuFrequency, TellsWhyALimitCannotBeStepped) {
    // Each case builds a sysfs for CPU 0 with one thing wrong with it, and names a part of the
    // reason that has to come back.
    const struct {
        const char* name;
        std::function<void(FakeSysfs&)> play;
        const char* reason; // empty: it can
    } cases[] = {
        {"no cpufreq", [](FakeSysfs& Sys) { Sys.MakeFolder("devices/system/cpu/cpu0"); },
         "CPU 0 has no cpufreq policy"},
        {"a limit without a write bit",
         [](FakeSysfs& Sys) {
             AddPolicy(Sys, 0, {});
             QFile::setPermissions(Sys.Root() + '/' + PolicyFile(0, "scaling_max_freq"),
                                   QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther);
         },
         "Haldrix may not write"},
        {"the userspace governor",
         [](FakeSysfs& Sys) { AddPolicy(Sys, 0, {.Governor = "userspace"}); },
         "CPU 0's governor is userspace"},
        {"no range told",
         [](FakeSysfs& Sys) {
             // The policy has no list of frequencies either, so once this file is gone neither
             // source of a range is left.
             AddPolicy(Sys, 0, {});
             QFile::remove(Sys.Root() + '/' + PolicyFile(0, "cpuinfo_min_freq"));
         },
         "lists neither scaling_available_frequencies nor"},
        {"an unreadable limit",
         [](FakeSysfs& Sys) {
             AddPolicy(Sys, 0, {});
             // The file is there and can be written, but does not hold a number to put back later.
             Sys.Write(PolicyFile(0, "scaling_max_freq"), "n/a\n");
         },
         "scaling_max_freq cannot be read"},
        {"no room between the limits",
         [](FakeSysfs& Sys) { AddPolicy(Sys, 0, {.MinKHz = 2000000, .MaxKHz = 2000000}); },
         "CPU 0's limits leave no range to step through"},
        {"a driver with a list",
         [](FakeSysfs& Sys) { AddPolicy(Sys, 0, {.Available = "3600000 800000"}); }, ""},
        {"a driver without one", [](FakeSysfs& Sys) { AddPolicy(Sys, 0, {}); }, ""},
    };
    for (const auto& c : cases) {
        FakeSysfs sys;
        c.play(sys);
        const QString why = CpuFrequency::Unsettable(0, sys.Root());
        // An empty answer means the limit can be stepped, so those cases print what came back,
        // should it not be empty.
        if (QByteArray(c.reason).isEmpty())
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.reason)))
                << c.name << ": " << why.toStdString();
        // CPU 1 has no cpufreq: the first CPU's reason where it has one, else CPU 1's.
        EXPECT_EQ(CpuFrequency::Unsettable(std::vector<int>{0, 1}, sys.Root()),
                  why.isEmpty() ? CpuFrequency::Unsettable(1, sys.Root()) : why)
            << c.name;
    }
}

// The highest, the lowest and three between, within the lower limit and the current upper one.
TEST(CpuFrequency, StepsGoFromTheLowestToTheHighestAllowed) {
    // Without a list the range is cut in four: 3600000 less 800000 is 2800000, so the steps lie
    // 700000 apart. From the driver's eight frequencies, sorted upwards, the places 0, 1, 3, 5 and
    // 7 are taken. A list shorter than five is taken whole, and frequencies outside the current
    // limits are dropped first, which leaves exactly five in the last case.
    const struct {
        const char* name;
        TPolicy policy;
        std::optional<qint64> lowerLimit;
        std::optional<qint64> upperLimit;
        std::vector<qint64> steps;
    } cases[] = {
        {"whole megahertz between", {}, {}, {}, {800000, 1500000, 2200000, 2900000, 3600000}},
        {"the driver's list",
         {.Available = "3600000 3200000 2800000 2400000 2000000 1600000 1200000 800000"},
         {},
         {},
         {800000, 1200000, 2000000, 2800000, 3600000}},
        {"a short list", {.Available = "2000000 1000000"}, {}, {}, {1000000, 2000000}},
        {"within the limits",
         {.Available = "3600000 3200000 2800000 2400000 2000000 1600000 1200000 800000"},
         1200000,
         2800000,
         {1200000, 1600000, 2000000, 2400000, 2800000}},
    };
    for (const auto& c : cases) {
        FakeSysfs sys;
        AddPolicy(sys, 3, c.policy);
        // An empty optional keeps the limit AddPolicy wrote, which is the policy's full range.
        if (c.lowerLimit)
            sys.Write(PolicyFile(3, "scaling_min_freq"), QByteArray::number(*c.lowerLimit));
        if (c.upperLimit)
            sys.Write(PolicyFile(3, "scaling_max_freq"), QByteArray::number(*c.upperLimit));
        EXPECT_EQ(CpuFrequency::Steps(3, sys.Root()), c.steps) << c.name;
    }
}

TEST(CpuFrequency, ALimitThatIsNotTakenIsAFailure) {
    FakeSysfs sys;
    AddPolicy(sys, 0, {});
    CpuFrequency::SetMaxLimit(0, 1500000, sys.Root());
    EXPECT_EQ(Limit(sys, 0), 1500000);
    EXPECT_EQ(CpuFrequency::LimitText(1500000), "1.5 GHz");
    EXPECT_EQ(CpuFrequency::LimitText(800000), "800 MHz");
    // A folder in the file's place cannot be opened for writing by anyone, so the write fails even
    // for the superuser, whom a missing write bit would not stop.
    QFile::remove(sys.Root() + '/' + PolicyFile(0, "scaling_max_freq"));
    sys.MakeFolder(PolicyFile(0, "scaling_max_freq"));
    EXPECT_THROW(CpuFrequency::SetMaxLimit(0, 800000, sys.Root()), Exception);
}

// Every step once in a turn, the same walk for the same seed and round, and the limits back
// at the end, on both CPUs of the turn.
TEST(FrequencySteps, WalksEveryStepAndPutsTheLimitsBack) {
    FakeSysfs sys;
    AddPolicy(sys, 0, {});
    AddPolicy(sys, 1, {});
    // The two CPUs start from different limits, so putting one value back on both would be
    // noticed.
    sys.Write(PolicyFile(1, "scaling_max_freq"), "3200000\n");
    // Taken before the walk begins: the steps depend on the current upper limit, so with the limit
    // lowered the list would come out shorter.
    const std::vector<qint64> expected = CpuFrequency::Steps(0, sys.Root());
    // Does one whole walk with an object of its own and returns the order of the steps. It leaves
    // the limits as it found them, so it can be called again and again.
    const auto walk = [&](std::uint64_t Seed, int Round) {
        TFrequencySteps steps(sys.Root(), Seed);
        // Begin hands back the limits it found, which a run has to write down before the first
        // change. No step is current until Next is called.
        const TFrequencySteps::TLimits limits = steps.Begin({0, 1}, Round);
        EXPECT_EQ(limits, (TFrequencySteps::TLimits{{0, 3600000}, {1, 3200000}}));
        EXPECT_EQ(steps.Count(), int(expected.size()));
        EXPECT_FALSE(steps.Current());
        std::vector<qint64> walked;
        // Next sets the limit on both CPUs before it returns, and gives nothing once every step
        // has been taken.
        while (const std::optional<qint64> khz = steps.Next()) {
            walked.push_back(*khz);
            EXPECT_EQ(steps.Current(), khz);
            EXPECT_EQ(Limit(sys, 0), *khz);
            EXPECT_EQ(Limit(sys, 1), *khz);
        }
        // The first Restore returns what it put back. The second returns nothing, so a caller can
        // tell whether there was anything to undo.
        EXPECT_EQ(steps.Restore(), limits);
        EXPECT_FALSE(steps.Restore()) << "nothing is changed any more";
        EXPECT_EQ(Limit(sys, 0), 3600000);
        EXPECT_EQ(Limit(sys, 1), 3200000);
        return walked;
    };
    const std::vector<qint64> first = walk(7, 1);
    // Compared as sets because the walk has an order of its own, while the expected steps go
    // upwards.
    EXPECT_EQ(std::set<qint64>(first.begin(), first.end()),
              std::set<qint64>(expected.begin(), expected.end()));
    EXPECT_EQ(walk(7, 1), first) << "a replay walks the same way";
    // Five steps can be ordered in 120 ways, so two rounds may well agree. Only eight equal rounds
    // would show that the round has no part in the order.
    std::set<std::vector<qint64>> walks;
    for (int round = 1; round <= 8; ++round)
        walks.insert(walk(7, round));
    EXPECT_GT(walks.size(), 1u) << "every round walks the same way";
}

TEST(FrequencySteps, GoingAwayPutsTheLimitsBack) {
    FakeSysfs sys;
    AddPolicy(sys, 0, {});
    {
        TFrequencySteps steps(sys.Root(), 1);
        steps.Begin({0}, 1);
        // Passes over the step that equals the original limit, since standing there a missing
        // put-back would go unnoticed. That value comes once in a walk, so the loop passes over
        // one step at most.
        while (steps.Next() == 3600000) {
        }
        EXPECT_NE(Limit(sys, 0), 3600000);
    }
    // Nobody called Restore: the destructor at the end of the block did the work.
    EXPECT_EQ(Limit(sys, 0), 3600000);
}

// A limit that could not be written back is tried again when the walk goes.
TEST(FrequencySteps, AFailedPutBackIsTriedAgain) {
    FakeSysfs sys;
    AddPolicy(sys, 0, {});
    const QString limit = sys.Root() + '/' + PolicyFile(0, "scaling_max_freq");
    {
        TFrequencySteps steps(sys.Root(), 1);
        steps.Begin({0}, 1);
        while (steps.Next() == 3600000) {
        }
        // Puts a folder in the file's place so that Restore fails, then brings the file back at a
        // lowered limit. The destructor finds it writable again and must still know the 3600000 it
        // has to write.
        ASSERT_TRUE(QFile::remove(limit));
        sys.MakeFolder(PolicyFile(0, "scaling_max_freq"));
        // The throw must not make the object forget its limits, or the destructor would have
        // nothing left to try.
        EXPECT_THROW(steps.Restore(), Exception);
        ASSERT_TRUE(QDir(limit).removeRecursively());
        sys.Write(PolicyFile(0, "scaling_max_freq"), "800000\n");
    }
    EXPECT_EQ(Limit(sys, 0), 3600000);
}

TEST(FrequencySteps, BeginRefusesACpuItCannotStep) {
    FakeSysfs sys;
    AddPolicy(sys, 0, {.Governor = "userspace"});
    TFrequencySteps steps(sys.Root(), 1);
    try {
        steps.Begin({0}, 1);
        // Reached only where Begin did not throw, which is the failure this test looks for.
        ADD_FAILURE() << "began";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("userspace")) << error.Message().toStdString();
    }
}

// Runs on two made-up processors with a sysfs of their own: core 1 is CPU 0 and core 2 is CPU 1.
// Both have the default policy, so each has the same five steps from 800000 to 3600000.
class FrequencyRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        pool.CreateWorkers(2);
        for (const int cpu : {0, 1})
            AddPolicy(sys, cpu, {});
    }

    // The journal in `Folder` of a run that lowered CPU 0 from 3.6 GHz and did not put it back; its
    // end line, where `Ended`, as after a put-back that failed.
    QString LoweredAndLeft(const QString& Folder, bool Ended) {
        // Writes the journal by hand, without a run and without touching sysfs: the caller has to
        // lower the limit itself. The journal object goes when this returns, so nothing holds the
        // file afterwards, as after a killed run.
        TRunRecord start;
        start.Settings = Varying();
        start.Started = QDateTime::currentDateTime().addSecs(-60);
        for (const int core : start.Settings.Cores)
            start.Cores.push_back({.Core = core, .Cpu = core - 1});
        TRunJournal journal(Folder, start);
        journal.Turn(1, 0, 1);
        // The old limits come before the step, as in a real run. With no line after them that
        // tells of a put-back, the journal says that CPU 0 was left lowered.
        journal.FrequencyLimits({{0, 3600000}});
        journal.FrequencyStep(800000);
        if (Ended)
            journal.End(TRunOutcome::Stopped);
        return journal.Path();
    }

    // The settings the runs here share: two cores, one round, and a fixed seed so that the steps
    // are walked in the same order in every test.
    TRunSettings Varying() {
        TRunSettings settings;
        settings.KindKey = "int";
        settings.SecondsPerCore = 1;
        settings.Rounds = 1;
        settings.Cores = {1, 2};
        settings.VaryFrequency = true;
        settings.Seed = 5;
        return settings;
    }

    // Declared first, so the two processors are there before the pool is made and stay until after
    // it is gone.
    FakeProcessors machine{2};
    QTemporaryDir folder;
    FakeSysfs sys;
    TWorkerPool pool;
};

// Each turn walks its core's CPU through every step, the limits on the disk before the first
// changes and back after the turn; a wrong result tells its step, and the report each step.
TEST_F(FrequencyRun, StepsEachTurnAndPutsTheLimitsBackAfterIt) {
    TStabilityRun run(pool, Varying(), folder.path(), sys.Root());
    // A fifth of a turn is the margin of the last step before the turn's end.
    run.SetTurnLengthForTesting(1s);
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    EXPECT_EQ(Limit(sys, 0), 3600000);
    EXPECT_EQ(Limit(sys, 1), 3600000);

    const std::vector<QJsonObject> lines = JournalLines(run.JournalPath());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().value("vary_frequency"), true);
    // Per turn: its limits, five steps, then the limits back before its result.
    QStringList turn;
    // Keeps only the events of the walk. Others, such as the start and the end, would make the
    // comparison depend on more than the order asked about here.
    for (const QString& event : Events(lines))
        if (event == "turn" || event.startsWith("frequency_") || event == "result")
            turn << event;
    const QStringList once = {"turn",           "frequency_limits",   "frequency_step",
                              "frequency_step", "frequency_step",     "frequency_step",
                              "frequency_step", "frequency_restored", "result"};
    // Two cores in one round make two turns, and the second has to repeat the whole sequence, with
    // limits and put-back of its own.
    EXPECT_EQ(turn, once + once);
    for (const QJsonObject& line : lines)
        if (line.value("event") == "frequency_limits") {
            EXPECT_EQ(line.value("limits").toArray().at(0).toObject().value("max_khz"), 3600000);
        }
    const TJournalReading reading = ReadRunJournal(run.JournalPath());
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Record->Settings.VaryFrequency);

    const TRunRecord& record = run.Record();
    ASSERT_EQ(record.Cores.size(), 2u);
    // Asked after the run, when the limits are back, so all five steps are found. CPU 0's list
    // serves for both rows because the policies are equal.
    const std::vector<qint64> expected = CpuFrequency::Steps(0, sys.Root());
    for (const TCoreResult& row : record.Cores) {
        std::vector<qint64> stepped;
        double seconds = 0;
        // The row has its steps from the lowest to the highest, whatever order the turn walked
        // them in. Their seconds may not add up to more than the core was tested, with a hundredth
        // of a second left for rounding.
        for (const TFrequencyStep& step : row.FrequencySteps) {
            stepped.push_back(step.KHz);
            seconds += step.Seconds;
        }
        EXPECT_EQ(stepped, expected) << row.Core;
        EXPECT_LE(seconds, row.TestedSeconds + 0.01) << row.Core;
    }

    const QJsonObject report = RunReportJson(record);
    EXPECT_EQ(report.value("vary_frequency"), true);
    const QJsonArray steps =
        report.value("cores").toArray().at(0).toObject().value("frequency_steps").toArray();
    ASSERT_EQ(steps.size(), qsizetype(expected.size()));
    // The report keeps the row's order, so its first entry is the lowest step, 800000.
    EXPECT_EQ(steps.at(0).toObject().value("max_khz"), QJsonValue(qint64(expected.front())));
}

// A wrong result is told and counted under the limit it was computed at.
TEST_F(FrequencyRun, AWrongResultTellsItsStep) {
    TStabilityRun run(pool, Varying(), folder.path(), sys.Root());
    run.SetTurnLengthForTesting(300ms);
    run.DrillWrongResult(2);
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    // Core 2 has the second row.
    const TCoreResult& failed = run.Record().Cores[1];
    ASSERT_TRUE(failed.FirstError);
    EXPECT_TRUE(failed.FirstError->Message.contains(" under a frequency limit of "))
        << failed.FirstError->Message.toStdString();
    // Each error has to be counted under exactly one step: the steps' sum equals the row's count,
    // and it may not be 0, which would make them equal without any error.
    int errors = 0;
    for (const TFrequencyStep& step : failed.FrequencySteps)
        errors += step.Errors;
    EXPECT_EQ(errors, failed.Errors);
    EXPECT_GT(errors, 0);
    EXPECT_EQ(Limit(sys, 1), 3600000);
}

// A limit that cannot be written ends the run with the reason, the others put back.
TEST_F(FrequencyRun, AFailedWriteStopsTheRunAndPutsTheOthersBack) {
    TRunSettings settings = Varying();
    // With both cores in one turn both limits are changed together, so CPU 0 has something to put
    // back when CPU 1's write fails.
    settings.AllAtOnce = true;
    TStabilityRun run(pool, settings, folder.path(), sys.Root());
    run.SetTurnLengthForTesting(1s);
    // Started by OnTurn, so the 100 ms count from the turn's begin and not from the start of the
    // run.
    QTimer spoil;
    spoil.setSingleShot(true);
    QObject::connect(&spoil, &QTimer::timeout, [&] {
        // From here on a write of CPU 1's limit fails, as its path is a folder.
        QFile::remove(sys.Root() + '/' + PolicyFile(1, "scaling_max_freq"));
        sys.MakeFolder(PolicyFile(1, "scaling_max_freq"));
    });
    // After the first step is set, before the second.
    run.OnTurn = [&](int, int) {
        spoil.start(100ms);
    };
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    EXPECT_EQ(run.Record().Outcome, TRunOutcome::Stopped);
    EXPECT_TRUE(run.StopReason().contains("Cannot set CPU 1's frequency limit"))
        << run.StopReason().toStdString();
    // Only CPU 0 can be asked, since CPU 1's limit is no longer a file.
    EXPECT_EQ(Limit(sys, 0), 3600000);
}

// A stop in the middle of a step, as a signal makes it, puts the limits back before the end.
TEST_F(FrequencyRun, AStopPutsTheLimitsBack) {
    TStabilityRun run(pool, Varying(), folder.path(), sys.Root());
    // Long enough that the stop, 300 ms into the turn, comes in the middle of the walk and not at
    // its end.
    run.SetTurnLengthForTesting(10s);
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] { run.Stop(); });
    run.OnTurn = [&](int, int) {
        stop.start(300ms);
    };
    ASSERT_TRUE(StartAndAwaitEnd(run)) << "the run did not end";
    EXPECT_EQ(run.Record().Outcome, TRunOutcome::Stopped);
    EXPECT_EQ(Limit(sys, 0), 3600000);
    const QStringList events = Events(JournalLines(run.JournalPath()));
    ASSERT_GE(events.size(), 2);
    // Also the order on the disk: the limits are back before the turn's result is written, and the
    // end line comes last.
    EXPECT_EQ(events.mid(events.size() - 3), (QStringList{"frequency_restored", "result", "end"}));
}

TEST_F(FrequencyRun, RefusesToStartWhereTheLimitCannotBeSet) {
    // A root without any cpufreq. The run can be made with it, and Start throws before anything is
    // loaded, with the reason CpuFrequency gives after its own first words.
    FakeSysfs bare;
    TStabilityRun run(pool, Varying(), folder.path(), bare.Root());
    try {
        run.Start();
        ADD_FAILURE() << "started";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().startsWith(
            "The frequency cannot be varied: CPU 0 has no cpufreq policy"))
            << error.Message().toStdString();
    }
    EXPECT_FALSE(run.Running());
}

// A run killed in the middle of a step left CPU 0 lowered: the next start puts it back, says
// so, and records it in the journal, which the resume offer still reads.
TEST_F(FrequencyRun, TheNextStartPutsBackWhatAKilledRunLeft) {
    const QString path = LoweredAndLeft(folder.path(), false);
    // The journal only tells of the lowered limit; this makes it true in sysfs.
    CpuFrequency::SetMaxLimit(0, 800000, sys.Root());

    const QStringList lines = RestoreLeftFrequencyLimits(folder.path(), sys.Root());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Put back CPU 0's frequency limit of 3.6 GHz"))
        << lines[0].toStdString();
    EXPECT_EQ(Limit(sys, 0), 3600000);
    EXPECT_EQ(Events(JournalLines(path)).last(), "frequency_restored");
    // The line added by the first call marks the journal as settled, so the second finds nothing
    // to do.
    EXPECT_TRUE(RestoreLeftFrequencyLimits(folder.path(), sys.Root()).isEmpty())
        << "put back twice";

    const TUnfinishedRuns found = FindUnfinishedRuns(folder.path());
    // Putting the limits back does not end the run: without an end line it is still offered as
    // unfinished, and core 1, whose turn was open, is taken to have frozen the machine.
    ASSERT_EQ(found.Runs.size(), 1u);
    EXPECT_TRUE(found.Runs.front().Notes.isEmpty())
        << found.Runs.front().Notes.join('\n').toStdString();
    EXPECT_TRUE(found.Runs.front().Record.Cores[0].FrozeMachine);
}

// The superuser writes past every file's permissions: only a thread without that right finds a
// journal read-only. Capabilities are a thread's own.
QStringList RestoreWithoutOverride(const QString& Folder, const QString& SysfsRoot) {
    QStringList lines;
    // The right is dropped in a thread that ends at the join, so the test's own thread keeps it.
    // The join also comes before the lines are returned, which the thread writes by reference.
    std::thread([&] {
        // The 0 stands for the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        // A failed assertion leaves only this thread's function. The lines then stay empty, which
        // the caller checks for.
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        // Changes the effective set alone. For a user who never had the right the bit is already
        // clear, and the call changes nothing.
        data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        lines = RestoreLeftFrequencyLimits(Folder, SysfsRoot);
    }).join();
    return lines;
}

// Limits left lowered are put back and logged at the next start, whether the run ended after
// failing to put them back or its journal can no longer be written.
TEST_F(FrequencyRun, TheNextStartPutsBackWhatARunCouldNot) {
    // In the first case the journal has its end line but no put-back; in the second it stops in
    // the middle of a step and its file is read-only.
    const struct {
        const char* name;
        bool ended;
        bool readOnly;
    } cases[] = {
        {"a put-back that failed before the end", true, false},
        {"a journal that cannot be written", false, true},
    };
    for (const auto& c : cases) {
        QTemporaryDir runs;
        const QString path = LoweredAndLeft(runs.path(), c.ended);
        if (c.readOnly) {
            // Taken away only after the helper has written and closed the journal.
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        }
        // Kept from before the restore, so that the check below can tell one added line from none.
        const QStringList events = Events(JournalLines(path));
        CpuFrequency::SetMaxLimit(0, 800000, sys.Root());

        const QStringList lines = RestoreWithoutOverride(runs.path(), sys.Root());
        ASSERT_FALSE(lines.isEmpty()) << c.name;
        EXPECT_TRUE(lines[0].startsWith("Put back CPU 0's frequency limit of 3.6 GHz"))
            << c.name << ": " << lines[0].toStdString();
        EXPECT_EQ(Limit(sys, 0), 3600000) << c.name;
        // The limit is put back even where that cannot be written down: the first line tells of
        // the limit, the second names the journal that could not take the entry, and the journal
        // keeps its old lines.
        if (c.readOnly) {
            EXPECT_EQ(lines.size(), 2) << c.name;
            EXPECT_TRUE(lines.last().contains(path)) << c.name << ": the journal's failure";
            EXPECT_EQ(Events(JournalLines(path)), events) << c.name;
        } else {
            EXPECT_EQ(lines.size(), 1) << c.name;
            EXPECT_EQ(Events(JournalLines(path)), events + QStringList{"frequency_restored"})
                << c.name;
            // Asked only where the put-back was recorded, as that record is what keeps a later
            // start from doing it again.
            EXPECT_TRUE(RestoreLeftFrequencyLimits(runs.path(), sys.Root()).isEmpty())
                << c.name << ": put back twice";
        }
    }
}

// A run going on holds its journal and its limits: another start leaves both alone.
TEST_F(FrequencyRun, ARunGoingOnKeepsItsLimits) {
    TRunRecord start;
    start.Settings = Varying();
    start.Started = QDateTime::currentDateTime();
    for (const int core : start.Settings.Cores)
        start.Cores.push_back({.Core = core, .Cpu = core - 1});
    // Unlike in the helper, the journal object lives until the test ends, so the file is held as
    // by a run still going while the restore looks at it.
    TRunJournal journal(folder.path(), start);
    journal.Turn(1, 0, 1);
    journal.FrequencyLimits({{0, 3600000}});
    CpuFrequency::SetMaxLimit(0, 800000, sys.Root());
    EXPECT_TRUE(RestoreLeftFrequencyLimits(folder.path(), sys.Root()).isEmpty());
    // Still lowered: putting the limit back now would take the step away from under the run.
    EXPECT_EQ(Limit(sys, 0), 800000);
}

} // namespace
