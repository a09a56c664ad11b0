// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/EdacMonitor.h"
#include "load/MachineCheckMonitor.h"
#include "load/MachineReading.h"
#include "load/PatternDriver.h"
#include "load/WorkerPool.h"
#include "stability/BackgroundLoad.h"
#include "stability/FrequencySteps.h"
#include "stability/RunJournal.h"
#include "stability/RunPlan.h"
#include "stability/RunRecord.h"
#include "stability/RunRetest.h"
#include "stability/TurnVerdict.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Why a run or a load with a kind that checks nothing did not pass: "Spin checks no results; no
// core stopped the machine".
QString UncheckedNote(const TLoadKind& Kind);

// One stability test: exactly one core loaded at a time, in the order of the settings' cores,
// each for its seconds, round after round, on the pool it is given, with the settings' kind.
// With two threads per core a turn loads a physical core's hardware threads together, and the
// order goes by physical core; all at once, a round's one turn loads every core. Every core may
// stay parked for a while after each turn. A run that varies the frequency steps the turn's
// CPUs through their limits, and puts them back after it. Beside each turn the other cores may
// carry a background load, and what they find there is theirs; in hops, a round's one turn
// moves the load from core to core.
// The journal has each turn on the disk before its core is loaded. The window and the command
// line are two faces of this one object; it runs on the event loop of the thread that made it.
class TStabilityRun : public QObject {
    Q_OBJECT
public:
    // `Pool` must hold its workers; every core must be released when the run starts. Where each
    // core sits is read from `SysfsRoot`.
    TStabilityRun(TWorkerPool& Pool, TRunSettings Settings, QString JournalFolder = RunsFolder(),
                  const QString& SysfsRoot = QStringLiteral("/sys"));
    // Goes on after an unexpected end, from its resume point, with its results so far; its
    // journal is reopened and carries on.
    TStabilityRun(TWorkerPool& Pool, const TUnfinishedRun& Unfinished);
    // A running run ends as stopped, without calling back whoever is going away with it.
    ~TStabilityRun() override;

    // Raises Exception with the reason when the run cannot start: a kind this machine cannot
    // run, a core it does not have, a journal that cannot be written.
    void Start();
    // Ends the run as stopped, the core under test released; `Reason` (the thermal stop's, say)
    // goes to the core's row and the log.
    void Stop(const QString& Reason = {});
    // The drill: one block of `Core` is corrupted in its first turn.
    void DrillWrongResult(int Core);
    // The machine's readings while the run goes on: the hottest temperature and highest clock of
    // the core under test are kept for its row.
    void Observe(const TMachineReading& Reading);
    // The temperature in °C at which Observe stops the run; 95 unless set.
    void SetThermalLimit(int Celsius) { FThermalLimit = Celsius; }

    const TRunRecord& Record() const { return FRecord; }
    bool Running() const;
    // The core loaded now; with a hopping load, the one that carries it. 0 between turns and
    // outside a run.
    int CurrentCore() const;
    // The turn's cores, the current one first and then its sibling threads; none between turns.
    const std::vector<int>& TurnCores() const { return FLoadedCores; }
    int CurrentRound() const;
    std::chrono::seconds TimeLeft() const;
    const QString& JournalPath() const; // empty until a new run has started
    // Why the run ended early (a thermal stop, a journal that could not be written); empty
    // otherwise.
    const QString& StopReason() const { return FStopReason; }
    // How long neither core was loaded at the last switch from one core to the next.
    std::chrono::nanoseconds LastSwitchGap() const { return FLastSwitchGap; }

    // Turns of this length instead of the settings' seconds, so that tests stay short.
    void SetTurnLengthForTesting(std::chrono::milliseconds Length) { FTurnLength = Length; }
    // A watch on a fixture, looked at every `Interval`; before Start.
    void SetMachineCheckWatchForTesting(TMachineCheckMonitor::TFactory Factory,
                                        std::chrono::milliseconds Interval);

    // Each after it happened, on the run's thread.
    // The journal's start line is on the disk; nothing is loaded yet.
    std::function<void()> OnStarted;
    // The goldens of the run's kind are agreed: the only time two cores are loaded at once.
    std::function<void(const TGoldenReport& Report)> OnGoldens;
    std::function<void(int Core, int Round)> OnTurn; // the core is loaded now
    std::function<void(int Core, const QString& Message)> OnWrongResult;
    // Each core of a turn once the turn's result is on the disk, with its standing so far.
    std::function<void(const TCoreResult& Core)> OnResult;
    std::function<void(int Core, double Percent)> OnNotEnoughLoad;
    // Every core is parked now, for `Seconds`; the journal names the idle.
    std::function<void(int AfterCore, int Seconds)> OnIdle;
    // A wrong block computed again: "Core 5 (physical core 3, thread 1): reproduced 3 of 10 on
    // Core 5; correct on Core 2".
    std::function<void(int Core, const QString& Message)> OnRetest;
    // What is blamed on no core: a machine check during an idle or on a CPU not under test.
    std::function<void(const QString& Message)> OnWarning;
    std::function<void(const TRunRecord& Record)> OnEnd;
    // Each journal line once it is on the disk, the record already holding what it tells.
    std::function<void(const QByteArray& Line)> OnJournalLine;

private:
    using TPlace = TRunPlan::TPlace;
    // Where the run is. Before Start and after its end it is Ended.
    enum class TPhase {
        Goldens,   // two cores agree on the kinds' goldens, no turn begun
        Turn,      // the turn's cores are loaded
        LastBlock, // its time is up: the blocks they are in are awaited
        Retests,   // its wrong blocks run again, its cores parked
        Idle,      // every core parked between two turns
        Ended,
    };

    void AgreeOnGoldens();
    void CheckGoldens();
    void BeginTurn(TPlace Place);
    void Load(TPlace Place);
    void NextSlice();
    void CheckFindings();
    void CheckShares();
    void EndTurn();
    void AwaitLastBlock();
    void FinishTurn();
    void MeasureLoad();
    bool SettleTurn(bool CutShort);
    bool RetestTurn();
    void CheckRetests();
    void TellRetests();
    void GoOn();
    void BeginIdle(TPlace Next);
    void Apply(const TWorkerPool::TWrongResult& Found);
    void Apply(const TMachineCheck& Found);
    void Apply(const TEdacError& Found);
    void ApplyBackground(int Core, int Count, const QString& Message);
    std::vector<int> BackgroundCores() const;
    QString BesideText(int Core) const;
    std::optional<double> BackgroundSeconds(int Core) const;
    bool Sample(bool Finding);
    void End(TRunOutcome Outcome);
    bool InTurn() const;
    bool Journal(const std::function<void(TRunJournal&)>& Write);
    void BeginSteps();
    void StepFrequency();
    void CloseStep();
    bool RestoreFrequency();
    QString StepText(TCoreResult& Row, int Count);
    TCoreResult& Row(int Index);
    bool Loaded(int Core) const;
    std::chrono::milliseconds TurnLength() const;

    TWorkerPool& FPool;
    TRunRecord FRecord;
    TRunPlan FPlan;
    QString FJournalFolder;
    QString FJournalPath; // a resumed run's from the start, a new run's once it has one
    std::optional<TRunJournal> FJournal;
    std::optional<TPlace> FFirst; // none: a resumed run whose last turn was its final one
    const TLoadKind* FKind = nullptr;
    std::optional<std::chrono::milliseconds> FTurnLength;
    int FThermalLimit = 95;
    std::optional<int> FDrillCore;
    QString FStopReason;
    std::chrono::nanoseconds FLastSwitchGap{};
    std::unique_ptr<TMachineCheckMonitor> FMachineChecks;
    std::unique_ptr<TPatternDriver> FPattern;
    std::unique_ptr<TBackgroundLoadDriver> FBackground;
    QString FSysfsRoot;
    std::unique_ptr<TEdacMonitor> FMemoryErrors; // from the start of the run to its end
    std::unique_ptr<TFrequencySteps> FSteps;     // a run that varies the frequency
    std::chrono::steady_clock::time_point FStepSince;
    QTimer FStepTimer;

    TPhase FPhase = TPhase::Ended;
    bool FStarted = false;
    TPlace FPlace;
    std::vector<int> FLoadedCores; // the current turn's, the core under test first
    int FIdleAfter = 0;            // the core whose turn the idle under way follows
    TPlace FIdleNext;
    std::chrono::steady_clock::time_point FTurnSince;
    TTurnVerdict FVerdict;
    std::vector<bool> FShortOfLoad; // per row: a turn had too little of its processor
    // When the turn began: each loaded core's processor time, and its load time by the pattern.
    std::vector<std::chrono::nanoseconds> FCpuAtStart;
    std::vector<std::chrono::nanoseconds> FLoadTimeAtStart;
    std::optional<double> FCelsius; // the core under test's last reading
    std::optional<double> FGHz;
    std::optional<TMachineReading> FReading;                         // the last, for the samples
    std::optional<std::chrono::steady_clock::time_point> FSampledAt; // within the current turn
    // Each loaded core's blocks done when its turn ended: core, blocks.
    std::vector<std::pair<int, std::uint64_t>> FBlocksAtEnd;
    std::chrono::steady_clock::time_point FEndAsked;

    QTimer FGoldenTimer;
    QTimer FSliceTimer;
    std::size_t FSlice = 0;
    QTimer FTurnTimer;
    QTimer FFindingsTimer;
    QTimer FShareTimer;
    QTimer FLastBlockTimer;
    std::unique_ptr<TRetests> FRetests; // under way
    QTimer FRetestTimer;
    QTimer FIdleTimer;
};
