// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LoadRecord.h"
#include "cli/ModeTerminal.h"
#include "cli/OutputFiles.h"
#include "cli/RunModes.h"
#include "load/BlockSeeds.h"
#include "load/LoadSession.h"
#include "load/MachineWatch.h"
#include "load/ReadingText.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/os/SystemRandom.h"
#include "platform/os/TerminationSignals.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <map>
#include <set>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Loads the asked cores together, for a set time or until a signal, and reports what failed.
// RunLoadMode prepares the pool and a TLoadSession, then waits in a QEventLoop while findings and
// machine readings arrive through callbacks. Each finding goes to the terminal, the record, the
// metrics and, with JSON, to TLoadEvents. The loop ends when the time is up, on a signal, when the
// reader has gone, or when a failure leaves no core loaded. The load is finished before the last
// results are read from it.
constexpr auto EndCheckInterval = 20ms;

// Takes only the map's keys, which come out in ascending order; the counts are dropped.
QList<int> CoresOf(const std::map<int, int>& Counts) {
    QList<int> cores;
    for (const auto& [core, count] : Counts)
        cores << core;
    return cores;
}

// `Cut` when a stop came before the load's time was up: "Load stopped after 0:04 of 10:00: ...".
QString EndLine(const TLoadSession& Load, const TLoadKind& Kind,
                const std::optional<std::chrono::seconds>& Cut) {
    // The cast cuts off fractions, so 4.9 seconds are told as 4.
    const QString after = ClockDuration(std::chrono::seconds(qint64(Load.Elapsed())));
    const QString start =
        Cut ? QStringLiteral("Load stopped after %1 of %2: ").arg(after, ClockDuration(*Cut))
            : QStringLiteral("Load ended after %1: ").arg(after);
    // The note stands only when nothing failed: a load whose results are not checked can still
    // fail through a machine check, and that has to be told.
    if (!Load.Failed() && !Kind.Checked())
        return start + UncheckedNote(Kind);
    return start + FailuresText(CoresOf(Load.WrongResults()), CoresOf(Load.MachineChecks()),
                                {.UncorrectedMemory = Load.UncorrectedMemoryErrors()});
}

// The --format json events of a load: load_start, a load_result for each core once its outcome
// is known (at its wrong result, else at the end), load_end. A load cut short passes no core.
class TLoadEvents {
public:
    // The stream and the kind are kept by pointer and reference, so both must outlive this object.
    TLoadEvents(std::FILE* Out, const TLoadKind& Kind) : FOut(Out), FKind(Kind) {}

    // Once, at the first event that no one reads any more.
    std::function<void()> OnReaderGone;

    void Start(const QList<int>& Cores, const std::optional<std::chrono::seconds>& For,
               std::uint64_t Seed) {
        QJsonArray cores;
        for (const int core : Cores)
            cores.append(QJsonObject{{"core", core}, {"cpu", Processors::CpuOfCore(core)}});
        // "for_seconds" is null when the load has no set time, which tells it apart from any
        // number of seconds.
        Write({{"kind", QString::fromUtf8(FKind.Key)},
               {"caption", QString::fromUtf8(FKind.Caption)},
               {"cores", cores},
               {"for_seconds", For ? QJsonValue(qint64(For->count())) : QJsonValue()},
               {"seed", BlockSeeds::Text(Seed)},
               {"version", QCoreApplication::applicationVersion()}},
              "load_start");
    }
    // Each core's result once: the failed ones as they fail, the rest with `Ended`.
    void Results(const TLoadSession& Load, const QList<int>& Cores, bool Ended, bool Cut = false) {
        // May be called again after each failure: cores already told are passed over, and those
        // still without a failure wait for the call with Ended.
        for (const int core : Cores) {
            const bool failed = Load.Failed(core);
            if (FReported.contains(core) || (!failed && !Ended))
                continue;
            FReported.insert(core);
            const std::map<int, int> wrong = Load.WrongResults();
            // The first match wins. A core with 2 wrong results and a machine check is told as a
            // wrong result with 2 errors; with the machine check alone it has 0 errors. Cut
            // matters only for a core that has not failed, and keeps it from being told as passed.
            const TCoreOutcome outcome = wrong.contains(core) ? TCoreOutcome::WrongResult
                                         : failed             ? TCoreOutcome::MachineCheck
                                         : Cut                ? TCoreOutcome::Stopped
                                         : FKind.Checked()    ? TCoreOutcome::Passed
                                                              : TCoreOutcome::Unchecked;
            Write({{"core", core},
                   {"cpu", Processors::CpuOfCore(core)},
                   {"outcome", OutcomeWord(outcome)},
                   {"errors", wrong.contains(core) ? wrong.at(core) : 0}},
                  "load_result");
        }
    }
    void End(const TLoadSession& Load, bool Cut) {
        // The same precedence as for a core: a load cut short after a failure is still failed, not
        // stopped.
        const TRunOutcome outcome = Load.Failed()     ? TRunOutcome::Failed
                                    : Cut             ? TRunOutcome::Stopped
                                    : FKind.Checked() ? TRunOutcome::Passed
                                                      : TRunOutcome::Unchecked;
        Write({{"outcome", OutcomeWord(outcome)}, {"seconds", RoundedSeconds(Load.Elapsed())}},
              "load_end");
    }
    // Does not mark the core as reported, so its result still follows later.
    void NotEnoughLoad(int Core, double Percent) {
        Write({{"core", Core}, {"percent", RoundedPercent(Percent)}}, "not_enough_load");
    }

private:
    void Write(const QJsonObject& Fields, const char* Name) {
        // The order of the conditions matters: the flag is set only once a write has failed, and
        // the exchange lets only the first failure through to the callback.
        if (!WriteEventLine(FOut, EventLine(Fields, Name)) && !std::exchange(FGone, true) &&
            OnReaderGone)
            OnReaderGone();
    }

    std::FILE* FOut;
    const TLoadKind& FKind;
    // The cores whose load_result has been written, so that none gets a second.
    std::set<int> FReported;
    bool FGone = false;
};

} // namespace

// Returns the exit status. The machine check factory and the sysfs root are passed on to the load
// session, so a caller can choose where they look.
int RunLoadMode(const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err,
                TMachineCheckMonitor::TFactory MachineChecks, const QString& SysfsRoot) {
    if (const std::optional<int> refused = RefuseOutputFiles(Run, Err))
        return *refused;
    const TLoadKind* kind = RunnableKind(
        Run.Settings.KindKey.isEmpty() ? DefaultKindKey(Run.Mode) : Run.Settings.KindKey, Err);
    if (kind == nullptr)
        return RunExitStatus::CouldNotStart;
    // Zero leaves the buffer size as it is. The size is set ahead of the pool and its workers.
    if (Run.Settings.MemoryBytes)
        MemoryBlock::SetBufferBytes(Run.Settings.MemoryBytes);
    const int processors = Processors::Count();
    TWorkerPool pool;
    pool.SetHighestCore(processors);
    pool.CreateWorkers(processors);
    pool.SetLoadKind(*kind); // cannot be refused: RunnableKind found the kind runnable here
    // What is tested is whether a seed was given, so a given 0 is used as it stands. A drawn seed
    // is told in the first line and in load_start, so the load can be repeated with it.
    const std::uint64_t seed = Run.Settings.Seed ? *Run.Settings.Seed : SystemRandom::Draw64();
    // The pool size follows from the asked time and the number of kinds in rotation; without a set
    // time it is told so by an empty optional.
    pool.Goldens().SetSeed(
        seed, BlockSeeds::PoolSize(Run.For ? std::optional<double>(double(Run.For->count()))
                                           : std::nullopt,
                                   int(pool.Rotation().size())));
    if (Run.DrillCore)
        pool.DrillWrongResult(*Run.DrillCore);

    IgnoreClosedPipes();
    const bool json = Run.Format == TCommandLineRun::Json;
    // The event lines have standard output to themselves with JSON; the terminal then writes to
    // the error stream.
    TModeTerminal terminal(json ? Err : Out);
    TLoadEvents events(Out, *kind);
    TLoadRecord record(*kind, Run.Settings.Cores, seed, Run.Settings.Pattern, Run.For);
    TMetricsWriter metrics(Run.MetricsPath, Err);
    TLoadSession load(pool, SysfsRoot);
    load.SetMachineCheckWatch(std::move(MachineChecks), std::chrono::seconds(1));
    load.SetPattern(Run.Settings.Pattern, seed);
    QEventLoop loop;
    // A stop before the load's time is up, or a reader that has gone, leaves it unfinished;
    // without a time, a signal is how a load ends.
    bool cut = false;
    bool outputClosed = false;
    // Reached from the events, the terminal or the reader watch, and acts only the first time.
    // Unlike a signal, it marks the load as cut even when no time was set.
    const auto closeOutput = [&] {
        if (std::exchange(outputClosed, true))
            return;
        SayRefusal(Err, QStringLiteral("standard output is closed; stopping the load"));
        cut = true;
        loop.quit();
    };
    events.OnReaderGone = closeOutput;
    if (!json)
        terminal.OnReaderGone = closeOutput;
    const TReaderWatch reader(Out, closeOutput);
    // Written before any core is loaded, so load_start comes ahead of the events that findings
    // bring.
    if (json)
        events.Start(Run.Settings.Cores, Run.For, seed);
    // The order counts: the finding enters the record before the metrics are made from that
    // record. A low share is only told, while a failure also refreshes the metrics and gives the
    // failed core its result at once.
    load.OnFinding = [&](const TLoadSession::TFinding& found) {
        if (json && found.What == TLoadSession::TFinding::TWhat::LowShare)
            events.NotEnoughLoad(found.Core, found.Percent);
        terminal.Event(found.Message);
        record.Found(found);
        if (found.Fails())
            metrics.Write(record.Record(load, false, false));
        if (json && found.Fails())
            events.Results(load, Run.Settings.Cores, false);
        // With no core left under load there is nothing more to wait for, even if the set time is
        // not over.
        if (found.Fails() && load.Loaded().empty())
            loop.quit();
    };
    const bool bursts = Run.Settings.Pattern == TLoadPattern::Bursts;
    terminal.Event(QStringLiteral("Loading %1 with %2 %3; seed %4")
                       .arg(CoresText(Run.Settings.Cores),
                            QString::fromUtf8(kind->Caption) +
                                (bursts ? QStringLiteral(" in bursts") : QString()),
                            Run.For ? QStringLiteral("for %1").arg(ClockDuration(*Run.For))
                                    : QStringLiteral("until Ctrl+C"),
                            BlockSeeds::Text(seed)));
    TerminationSignals::Watch([&](int signal) {
        terminal.Event(QStringLiteral("Stopping on %1").arg(SignalName(signal)));
        // With 600 seconds asked, a signal after 4 cuts the load; without a set time it is the
        // normal end and leaves cut false. Once cut is true it stays so.
        cut = cut || (Run.For && load.Elapsed() < double(Run.For->count()));
        loop.quit();
    });
    TMachineWatch machine;
    // The session observes the reading first, since the loaded cores and the values shown below
    // are then read back from it.
    machine.OnReading = [&](const TMachineReading& reading) {
        load.Observe(reading);
        record.Observe(reading);
        QList<int> loaded(load.Loaded().begin(), load.Loaded().end());
        std::optional<double> hottest;
        if (load.Reading().Hottest)
            hottest = load.Reading().Hottest->Celsius;
        const std::optional<double> clock = load.Reading().AverageGHz;
        terminal.Progress(QStringLiteral("%1 loaded for %2: %3, %4")
                              .arg(CoresText(loaded),
                                   ClockDuration(std::chrono::seconds(qint64(load.Elapsed()))),
                                   hottest ? QStringLiteral("hottest ") + DegreesText(hottest)
                                           : QStringLiteral("temperature n/a"),
                                   clock ? ClockText(clock) + QStringLiteral(" on average")
                                         : QStringLiteral("clock n/a")));
    };
    // Checked rather than waited for: a timer counts in int milliseconds, a duration may not.
    QTimer end;
    // Run.For is read without a test because the timer is started only when it is set.
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (load.Elapsed() >= double(Run.For->count()))
            loop.quit();
    });

    // The goldens are agreed on the first two cores asked for, not on the first one loaded alone.
    pool.SetGoldenCores(std::vector<int>(Run.Settings.Cores.begin(), Run.Settings.Cores.end()));
    // Comes after the seed, the golden cores and the callbacks are in place, as findings may
    // arrive once a core is loaded.
    for (const int core : Run.Settings.Cores)
        load.SetLoaded(core, true);
    machine.SetSampling(true, false);
    // A first set of metrics goes out before the wait, so a load without findings has some from
    // its start.
    metrics.Write(record.Record(load, false, false));
    // The time is looked at every 20 ms, so the load runs over by about that much at most while
    // the loop is free.
    if (Run.For)
        end.start(EndCheckInterval);
    // A reader gone before the loop runs has asked it to end already.
    if (!outputClosed)
        loop.exec();

    // Ends the load before its outcome is told, so the events, the end line and the record all
    // speak of the same final state.
    load.Finish();
    if (json) {
        // Now the cores that did not fail get their results as well, and load_end follows as the
        // last event.
        events.Results(load, Run.Settings.Cores, true, cut);
        events.End(load, cut);
    }
    TModeTerminal errors(Err);
    TModeTerminal& last = outputClosed && !json ? errors : terminal;
    // "Stopped after" needs both a cut and a set time to measure it by; a load without a time is
    // told as ended, even when its reader has gone.
    last.Event(EndLine(load, *kind, cut && Run.For ? Run.For : std::nullopt));
    // The closing record, marked as ended, goes into both the metrics and the report.
    const TRunRecord& ended = record.Record(load, true, cut);
    metrics.Write(ended);
    bool written = !metrics.Failed();
    if (!Run.ReportPath.isEmpty()) {
        try {
            WriteRunReport(ended, Run.ReportPath);
            last.Event(QStringLiteral("Report: %1").arg(Run.ReportPath));
        } catch (const Exception& error) {
            SayRefusal(Err, error.Message());
            written = false;
        }
    }
    // A failure outweighs an early stop or a missing file. Without one, either of those gives
    // Incomplete, so that neither is taken for a pass.
    if (load.Failed())
        return RunExitStatus::WrongResult;
    return cut || !written ? RunExitStatus::Incomplete : RunExitStatus::Passed;
}
