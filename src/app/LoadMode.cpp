/*
 * Loads the chosen cores through a worker pool and reports what they find until the time is up, a
 * termination signal comes or no core is left loaded. One event loop drives it: timers take wrong
 * results, CPU shares and sensor readings, and a monitor hands over machine checks. The findings
 * go into one TLoad, which releases a core at its first error and remembers why. TLoadEvents reads
 * that state for the JSON stream, while the terminal gets the lines for people. The handlers are
 * set before the cores start, and the last findings are taken before the outcome is written.
 */
#include "app/ModeTerminal.h"
#include "app/RunModes.h"
#include "load/BlockSeeds.h"
#include "load/GoldenText.h"
#include "load/MachineCheckMonitor.h"
#include "load/ReadingText.h"
#include "load/WorkerPool.h"
#include "platform/os/Processors.h"
#include "platform/os/SystemRandom.h"
#include "platform/os/TerminationSignals.h"
#include "stability/BurstDriver.h"
#include "stability/StabilityRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <map>
#include <set>

namespace {

using namespace std::chrono_literals;

// A failed core is released only when a tick takes its result, so this interval is short.
constexpr auto FindingsInterval = 50ms;
constexpr auto ShareInterval = 2s;
constexpr auto ReadingInterval = 500ms;
// The load can outlast its duration by about this much, the gap between two looks at the clock.
constexpr auto EndCheckInterval = 20ms;
constexpr double EnoughSharePercent = 90;

// The cores still loaded and what they have found, as the window keeps them: a core with a
// wrong result lets go of its processor.
class TLoad {
public:
    // FLoaded is a copy that shrinks as cores fail; the caller's list stays whole and still names
    // every core when the results are written.
    TLoad(TWorkerPool& Pool, const QList<int>& Cores) : FPool(Pool), FLoaded(Cores) {}

    // Sets the clock before any worker is told to run, so that no finding is timed against an
    // unset start.
    void Start() {
        FSince = std::chrono::steady_clock::now();
        for (const int core : FLoaded)
            FPool.RunThread(quint16(core), true);
    }
    // Failed cores were let go when they failed, so only those still in the list are told to stop.
    void Release() {
        for (const int core : FLoaded)
            FPool.RunThread(quint16(core), false);
    }
    // The wrong results since the last call, as lines; the cores that had them are released.
    QStringList TakeWrongResults() {
        QStringList lines;
        for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults()) {
            // Temperature and clock come from the last sample that Observe stored, not from the
            // moment of the error: they can be about 500 ms old, and before the first sample there
            // are none.
            const TCpuReading reading = CpuReading(FReading, found.Core);
            // A finding marked InGolden gets its own line, without time or temperature, but counts
            // against the core like the others.
            lines << (found.InGolden ? GoldenDissentLine(found.Core, *found.Kind)
                                     : WrongResultMessage(QStringLiteral("Core %1").arg(found.Core),
                                                          *found.Kind, Elapsed(), reading.Celsius,
                                                          reading.GHz));
            // One core may turn up again in a later finding; the counts then add up, and removeOne
            // finds nothing more to remove.
            FWrong[found.Core] += found.Count;
            FPool.RunThread(quint16(found.Core), false);
            FLoaded.removeOne(found.Core);
        }
        // Golden reports only become lines: they fail no core and release none.
        for (const TGoldenReport& report : FPool.TakeGoldenReports())
            lines << GoldenLine(report);
        return lines;
    }
    // A record on a loaded core's CPU is that core's error, and lets it go as a wrong result
    // does; one on another CPU is only told.
    QStringList TakeMachineChecks(const std::vector<TMachineCheck>& Found, const TLoadKind& Kind) {
        QStringList lines;
        // A record names a CPU id, while cores are counted from 1 in the order of CpuIds. With ids
        // 0, 2, 4, 6 a check on CPU 4 is found at index 2 and so belongs to core 3.
        const std::vector<int> cpus = Processors::CpuIds();
        for (const TMachineCheck& check : Found) {
            const auto at = std::ranges::find(cpus, check.Cpu);
            // A CPU that is not in the list becomes core 0, a number no core has, and so takes the
            // branch for CPUs that are not loaded.
            const int core = at == cpus.end() ? 0 : int(at - cpus.begin()) + 1;
            // A core that has already failed is no longer in FLoaded, so a further record on its
            // CPU is told but not counted.
            if (!FLoaded.contains(core)) {
                lines << QStringLiteral("Machine check on CPU %1, which is not loaded: %2")
                             .arg(check.Cpu)
                             .arg(MachineCheckText(check));
                continue;
            }
            lines << QStringLiteral("Core %1: %2 during %3 after %4 s")
                         .arg(core)
                         .arg(MachineCheckText(check), QString::fromUtf8(Kind.Name))
                         .arg(Elapsed(), 0, 'f', 1);
            FMachineChecks[core] += check.Count;
            FPool.RunThread(quint16(core), false);
            FLoaded.removeOne(core);
        }
        return lines;
    }
    void Observe(TMachineReading Reading) { FReading = std::move(Reading); }
    // steady_clock keeps the count right when the system time is set during a load. The value
    // means something only after Start.
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FSince).count();
    }

    const QList<int>& Loaded() const { return FLoaded; }
    const std::map<int, int>& Wrong() const { return FWrong; }
    const std::map<int, int>& MachineChecks() const { return FMachineChecks; }
    bool Failed() const { return !FWrong.empty() || !FMachineChecks.empty(); }
    bool Failed(int Core) const { return FWrong.contains(Core) || FMachineChecks.contains(Core); }
    const TMachineReading& Reading() const { return FReading; }

private:
    TWorkerPool& FPool;
    // The cores that have not failed yet; once it is empty the run ends, whatever time is left.
    QList<int> FLoaded;
    std::map<int, int> FWrong;         // core -> wrong results
    std::map<int, int> FMachineChecks; // core -> machine checks on its CPU
    TMachineReading FReading;
    std::chrono::steady_clock::time_point FSince;
};

// The map is ordered by core, so the list comes out ascending, as CoresText needs it to join
// neighbours into ranges.
QList<int> CoresOf(const std::map<int, int>& Counts) {
    QList<int> cores;
    for (const auto& [core, count] : Counts)
        cores << core;
    return cores;
}

// A kind that checks no results cannot claim "no wrong results", so without a failure it gets its
// own note. A machine check counts under such a kind too, and then the failures are named.
// Fractions of a second are dropped: 90.9 s reads 1:30.
QString EndLine(const TLoad& Load, const TLoadKind& Kind) {
    const QString after = ClockDuration(std::chrono::seconds(qint64(Load.Elapsed())));
    if (!Load.Failed() && !Kind.Checked())
        return QStringLiteral("Load ended after %1: %2").arg(after, UncheckedNote(Kind));
    return QStringLiteral("Load ended after %1: %2")
        .arg(after, FailuresText(CoresOf(Load.Wrong()), CoresOf(Load.MachineChecks())));
}

// The reverse of the lookup in TakeMachineChecks: with CPU ids 0, 2, 4, 6 core 3 gives CPU 4. A
// number outside the list gives -1.
int CpuOf(int Core) {
    const std::vector<int> cpus = Processors::CpuIds();
    return Core >= 1 && size_t(Core) <= cpus.size() ? cpus[size_t(Core - 1)] : -1;
}

// The --format json events of a load: load_start, a load_result for each core once its outcome
// is known (at its wrong result, else at the end), load_end.
class TLoadEvents {
public:
    TLoadEvents(std::FILE* Out, const TLoadKind& Kind) : FOut(Out), FKind(Kind) {}

    // Has to be the first event of the load. `for_seconds` is null for a load without a time
    // limit, and `seed` is the one in use even when it was drawn rather than given, so that the
    // run can be replayed.
    void Start(const QList<int>& Cores, const std::optional<std::chrono::seconds>& For,
               std::uint64_t Seed) {
        QJsonArray cores;
        for (const int core : Cores)
            cores.append(QJsonObject{{"core", core}, {"cpu", CpuOf(core)}});
        Write({{"kind", QString::fromUtf8(FKind.Key)},
               {"caption", QString::fromUtf8(FKind.Caption)},
               {"cores", cores},
               {"for_seconds", For ? QJsonValue(qint64(For->count())) : QJsonValue()},
               {"seed", BlockSeeds::Text(Seed)},
               {"version", QCoreApplication::applicationVersion()}},
              "load_start");
    }
    // Each core's result once: the failed ones as they fail, the rest with `Ended`.
    void Results(const TLoad& Load, const QList<int>& Cores, bool Ended) {
        // Goes through the full list of cores, because a failed one is no longer among those
        // loaded.
        for (const int core : Cores) {
            const bool failed = Load.Failed(core);
            // A core without an error is held back until the end, since it may still fail;
            // FReported keeps a failed one from being written again at the next tick.
            if (FReported.contains(core) || (!failed && !Ended))
                continue;
            FReported.insert(core);
            // A wrong result outranks a machine check when a core has both. Without an error only
            // a checked kind earns Passed.
            const TCoreOutcome outcome = Load.Wrong().contains(core) ? TCoreOutcome::WrongResult
                                         : failed                    ? TCoreOutcome::MachineCheck
                                         : FKind.Checked()           ? TCoreOutcome::Passed
                                                                     : TCoreOutcome::Unchecked;
            // `errors` counts wrong results alone, so a core with nothing but machine checks shows
            // 0.
            Write({{"core", core},
                   {"cpu", CpuOf(core)},
                   {"outcome", OutcomeWord(outcome)},
                   {"errors", Load.Wrong().contains(core) ? Load.Wrong().at(core) : 0}},
                  "load_result");
        }
    }
    void End(const TLoad& Load) {
        const TRunOutcome outcome = Load.Failed()     ? TRunOutcome::Failed
                                    : FKind.Checked() ? TRunOutcome::Passed
                                                      : TRunOutcome::Unchecked;
        Write({{"outcome", OutcomeWord(outcome)}, {"seconds", RoundedSeconds(Load.Elapsed())}},
              "load_end");
    }
    void NotEnoughLoad(int Core, double Percent) {
        Write({{"core", Core}, {"percent", RoundedPercent(Percent)}}, "not_enough_load");
    }

private:
    void Write(const QJsonObject& Fields, const char* Name) {
        WriteEventLine(FOut, EventLine(Fields, Name));
    }

    std::FILE* FOut;
    // Held by reference, so the kind must outlive this object.
    const TLoadKind& FKind;
    std::set<int> FReported;
};

} // namespace

int RunLoadMode(const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err,
                TMachineCheckMonitor::TFactory MachineChecks) {
    const TLoadKind* kind =
        RunnableKind(Run.KindKey.isEmpty() ? DefaultKindKey(Run.Mode) : Run.KindKey, Err);
    if (kind == nullptr)
        return RunExitStatus::CouldNotStart;
    const int processors = Processors::Count();
    TWorkerPool pool;
    pool.SetHighestCore(processors);
    pool.CreateWorkers(processors);
    pool.SetLoadKind(*kind); // cannot be refused: RunnableKind found the kind runnable here
    const std::uint64_t seed = Run.Seed ? *Run.Seed : SystemRandom::Draw64();
    pool.Goldens().SetSeed(
        seed, BlockSeeds::PoolSize(Run.For ? std::optional<double>(double(Run.For->count()))
                                           : std::nullopt,
                                   int(pool.Rotation().size())));
    if (Run.DrillCore)
        pool.DrillWrongResult(*Run.DrillCore);

    const bool json = Run.Format == TCommandLineRun::Json;
    // With JSON on `Out` the lines for people move to `Err`, so that a reader of `Out` meets
    // nothing but JSON objects.
    TModeTerminal terminal(json ? Err : Out);
    TLoadEvents events(Out, *kind);
    // Declared before the monitor and the timers, whose handlers refer to it: locals are destroyed
    // in reverse order, so the handlers go first.
    TLoad load(pool, Run.Cores);
    QEventLoop loop;
    if (json)
        events.Start(Run.Cores, Run.For, seed);
    TMachineCheckMonitor machineChecks(std::move(MachineChecks));
    machineChecks.OnFound = [&](const std::vector<TMachineCheck>& found) {
        for (const QString& line : load.TakeMachineChecks(found, *kind))
            terminal.Event(line);
        if (json)
            events.Results(load, Run.Cores, false);
        if (load.Loaded().isEmpty())
            loop.quit();
    };
    terminal.Event(QStringLiteral("Loading %1 with %2 %3; seed %4")
                       .arg(CoresText(Run.Cores),
                            QString::fromUtf8(kind->Caption) +
                                (Run.Bursts ? QStringLiteral(" in bursts") : QString()),
                            Run.For ? QStringLiteral("for %1").arg(ClockDuration(*Run.For))
                                    : QStringLiteral("until Ctrl+C"),
                            BlockSeeds::Text(seed)));
    TerminationSignals::Watch([&](int signal) {
        // The handler only leaves the loop, so a stopped load goes through the same closing steps
        // as one that ran its full time.
        terminal.Event(QStringLiteral("Stopping on %1").arg(SignalName(signal)));
        loop.quit();
    });
    QTimer findings;
    QObject::connect(&findings, &QTimer::timeout, [&] {
        for (const QString& line : load.TakeWrongResults())
            terminal.Event(line);
        if (json)
            events.Results(load, Run.Cores, false);
        if (load.Loaded().isEmpty())
            loop.quit();
    });
    QTimer shares;
    QObject::connect(&shares, &QTimer::timeout, [&] {
        for (const TWorkerPool::TLowShare& low : pool.TakeLowShares(EnoughSharePercent)) {
            if (json)
                events.NotEnoughLoad(low.Core, low.Percent);
            terminal.Event(QStringLiteral("Core %1 received only %2 % of its CPU: another "
                                          "program is using it")
                               .arg(low.Core)
                               .arg(low.Percent, 0, 'f', 0));
        }
    });
    TMachineSampler sampler;
    QTimer readings;
    QObject::connect(&readings, &QTimer::timeout, [&] {
        // Stored even where no progress line can be shown, because the lines for wrong results
        // quote this reading.
        load.Observe(sampler.Sample());
        std::optional<double> hottest;
        if (load.Reading().Hottest)
            hottest = load.Reading().Hottest->Celsius;
        terminal.Progress(QStringLiteral("%1 loaded for %2: hottest %3, %4 on average")
                              .arg(CoresText(load.Loaded()),
                                   ClockDuration(std::chrono::seconds(qint64(load.Elapsed()))),
                                   DegreesText(hottest), ClockText(load.Reading().AverageGHz)));
    });
    // Checked rather than waited for: a timer counts in int milliseconds, a duration may not.
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        // `Run.For` holds a value here, since this timer is started only when it does.
        if (load.Elapsed() >= double(Run.For->count()))
            loop.quit();
    });

    load.Start();
    machineChecks.Hold();
    pool.TakeLowShares(EnoughSharePercent); // measures from now on
    findings.start(FindingsInterval);
    // Rests leave the processor to others on purpose: only a steady load measures its share.
    TBurstDriver bursts(pool, seed);
    if (Run.Bursts)
        bursts.Start(std::vector<int>(Run.Cores.begin(), Run.Cores.end()));
    else
        shares.start(ShareInterval);
    readings.start(ReadingInterval);
    if (Run.For)
        end.start(EndCheckInterval);
    loop.exec();

    // The burst driver stops before the cores are released, so that it no longer acts on the pool
    // afterwards.
    bursts.Stop();
    machineChecks.PollNow();
    machineChecks.Release();
    load.Release();
    // Results found since the last tick still count; without this pass they would be missing from
    // the outcome and the exit status.
    for (const QString& line : load.TakeWrongResults())
        terminal.Event(line);
    if (json) {
        // Gives every core not yet reported its passed or unchecked result, so that load_end
        // follows one load_result per core.
        events.Results(load, Run.Cores, true);
        events.End(load);
    }
    terminal.Event(EndLine(load, *kind));
    return load.Failed() ? RunExitStatus::WrongResult : RunExitStatus::Passed;
}
