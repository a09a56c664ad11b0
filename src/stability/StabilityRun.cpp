// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/StabilityRun.h"

#include "load/Blame.h"
#include "load/BlockSeeds.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/ReadingText.h"
#include "load/ThermalStop.h"
#include "load/kinds/MemoryBlock.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/os/SystemRandom.h"
#include "stability/RunSamples.h"
#include "stability/TurnPartner.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto GoldenPoll = 10ms;
// A checked block takes a few milliseconds; a core that takes longer to finish one is not
// waited for, and what it finds is still blamed on it at its next turn.
constexpr auto LastBlockWait = 60ms;
constexpr auto LastBlockPoll = 1ms;
constexpr auto RetestPoll = 10ms;
// A core that had less than this share of the time it was meant to compute was hardly tested;
// one that only dipped below EnoughSharePercent for a while is told of and still passes.
constexpr double TestedShare = 0.5;
// Less load than this is not judged: a few milliseconds of waking up would decide it.
constexpr auto ShortestJudgedLoad = 250ms;

double SecondsSince(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// How a run that went through all its turns ended: a kind that checks nothing never passes,
// and neither does a run with a core that was hardly tested.
TRunOutcome Completed(const TRunRecord& Record, const TLoadKind& Kind) {
    const auto any = [&](auto Test) {
        return std::ranges::any_of(Record.Cores, Test);
    };
    if (any([](const TCoreResult& row) { return CoreFailed(row.Outcome); }) ||
        Record.BackgroundErrors > 0 || Record.UncorrectedMemoryErrors > 0)
        return TRunOutcome::Failed;
    if (any([](const TCoreResult& row) { return row.Outcome == TCoreOutcome::NotEnoughLoad; }))
        return TRunOutcome::Incomplete;
    return Kind.Checked() ? TRunOutcome::Passed : TRunOutcome::Unchecked;
}

// An absent reading leaves the maximum alone and the first one present sets it: 68 after 71 keeps
// 71.
void Raise(std::optional<double>& Max, std::optional<double> Value) {
    if (Value && (!Max || *Value > *Max))
        Max = Value;
}

TRunRecord Placed(TRunSettings Settings, const QString& SysfsRoot) {
    TRunRecord record;
    record.Settings = std::move(Settings);
    TRunPlan::PlaceCores(record, SysfsRoot);
    return record;
}

} // namespace

QString UncheckedNote(const TLoadKind& Kind) {
    return QStringLiteral("%1 checks no results; no core stopped the machine")
        .arg(QString::fromUtf8(Kind.Name));
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, TRunSettings Settings, QString JournalFolder,
                             const QString& SysfsRoot)
    : FPool(Pool), FRecord(Placed(std::move(Settings), SysfsRoot)), FPlan(FRecord),
      FJournalFolder(std::move(JournalFolder)), FFirst(TPlace{}),
      FMachineChecks(std::make_unique<TMachineCheckMonitor>()), FSysfsRoot(SysfsRoot) {
    FShortOfLoad.assign(FRecord.Cores.size(), false);
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, const TUnfinishedRun& Unfinished)
    : FPool(Pool), FRecord(Unfinished.Record), FPlan(FRecord), FJournalPath(Unfinished.Path),
      FMachineChecks(std::make_unique<TMachineCheckMonitor>()), FSysfsRoot(QStringLiteral("/sys")) {
    FRecord.Outcome = TRunOutcome::Running;
    FRecord.Ended = QDateTime();
    FShortOfLoad.assign(FRecord.Cores.size(), false);
    for (size_t k = 0; k < FRecord.Cores.size(); ++k) {
        TCoreResult& row = FRecord.Cores[k];
        FShortOfLoad[k] = row.Outcome == TCoreOutcome::NotEnoughLoad;
        // Only the turn cut short by the unexpected end is left under test: it counts against
        // its core.
        if (row.Outcome == TCoreOutcome::UnderTest)
            row.Outcome = TCoreOutcome::WrongResult;
    }
    if (Unfinished.ResumeAt)
        if (const qsizetype row = FRecord.Settings.Cores.indexOf(Unfinished.ResumeAt->Core);
            row >= 0)
            FFirst = FPlan.PlaceOf(int(row), Unfinished.ResumeAt->Round);
}

TStabilityRun::~TStabilityRun() {
    OnStarted = nullptr;
    OnGoldens = nullptr;
    OnTurn = nullptr;
    OnWrongResult = nullptr;
    OnResult = nullptr;
    OnNotEnoughLoad = nullptr;
    OnIdle = nullptr;
    OnRetest = nullptr;
    OnWarning = nullptr;
    OnEnd = nullptr;
    OnJournalLine = nullptr;
    Stop();
}

void TStabilityRun::Start() {
    Assert(!FStarted, QStringLiteral("A stability test starts once"));
    const TRunSettings& settings = FRecord.Settings;
    FKind = FindLoadKind(settings.KindKey.toStdString());
    if (FKind == nullptr)
        throw Exception(
            QStringLiteral("This processor has no load kind \"%1\"").arg(settings.KindKey));
    if (const TKindSupport support = KindSupport(*FKind); !support.Supported)
        throw Exception(QString::fromStdString(support.Reason));
    if (settings.Cores.isEmpty())
        throw Exception(QStringLiteral("A stability test needs at least one core"));
    if (settings.SecondsPerCore < 1 || settings.Rounds < 1)
        throw Exception(QStringLiteral("A stability test needs at least one second per core "
                                       "and one round"));
    const std::vector<TMyThread*>* workers = FPool.Threads();
    if (workers == nullptr)
        throw Exception(QStringLiteral("The cores' workers are not there"));
    const std::vector<int> cpus = Processors::CpuIds();
    for (TCoreResult& row : FRecord.Cores) {
        if (row.Core < 1 || size_t(row.Core) > workers->size() || size_t(row.Core) > cpus.size())
            throw Exception(QStringLiteral("This machine has no core %1").arg(row.Core));
        row.Cpu = cpus[size_t(row.Core - 1)];
    }
    for (const int core : settings.BackgroundCores)
        if (core < 1 || size_t(core) > workers->size())
            throw Exception(QStringLiteral("This machine has no core %1").arg(core));
    for (size_t k = 0; k < workers->size(); ++k)
        if (!(*workers)[k]->Suspended())
            throw Exception(QStringLiteral("Core %1 is loaded: a stability test loads one core "
                                           "at a time")
                                .arg(k + 1));
    if (!FPool.SetLoadKind(*FKind))
        throw Exception(QStringLiteral("This machine cannot run %1").arg(FKind->Caption));
    if (settings.VaryFrequency)
        for (const TCoreResult& row : FRecord.Cores)
            if (const QString why = CpuFrequency::Unsettable(row.Cpu, FSysfsRoot); !why.isEmpty())
                throw Exception(QStringLiteral("The frequency cannot be varied: ") + why);

    const TRunJournal::TMirror mirror = [this](const QByteArray& Line) {
        if (OnJournalLine)
            OnJournalLine(Line);
    };
    if (FJournalPath.isEmpty()) {
        if (FRecord.Settings.KindCaption.isEmpty())
            FRecord.Settings.KindCaption = QString::fromUtf8(FKind->Caption);
        FRecord.Version = QCoreApplication::applicationVersion();
        FRecord.Kernel = QSysInfo::kernelVersion();
        FRecord.Started = QDateTime::currentDateTime();
        FRecord.Seed = settings.Seed ? *settings.Seed : SystemRandom::Draw64();
        // A random order is drawn from the seed, which is only now known.
        FPlan = TRunPlan(FRecord);
        FJournal.emplace(FJournalFolder, FRecord, mirror);
        FJournalPath = FJournal->Path();
    } else {
        FJournal.emplace(TRunJournal::Reopen(FJournalPath, mirror));
        FJournal->Resume();
    }
    // Before the kind is prepared, which makes its buffer of this size.
    if (settings.MemoryBytes)
        MemoryBlock::SetBufferBytes(settings.MemoryBytes);
    FPattern = MakePatternDriver(settings.Pattern, FPool, FRecord.Seed);
    FBackground = std::make_unique<TBackgroundLoadDriver>(FPool, settings.Background, FRecord.Seed);
    if (settings.VaryFrequency)
        FSteps = std::make_unique<TFrequencySteps>(FSysfsRoot, FRecord.Seed);
    FStarted = true;
    FPhase = TPhase::Goldens;

    FTurnTimer.setSingleShot(true);
    FTurnTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTurnTimer, &QTimer::timeout, this, [this] { EndTurn(); });
    FFindingsTimer.setInterval(FindingsInterval);
    connect(&FFindingsTimer, &QTimer::timeout, this, [this] { CheckFindings(); });
    FShareTimer.setInterval(ShareInterval);
    connect(&FShareTimer, &QTimer::timeout, this, [this] { CheckShares(); });
    FLastBlockTimer.setInterval(LastBlockPoll);
    FLastBlockTimer.setTimerType(Qt::PreciseTimer);
    connect(&FLastBlockTimer, &QTimer::timeout, this, [this] { AwaitLastBlock(); });
    FRetestTimer.setInterval(RetestPoll);
    connect(&FRetestTimer, &QTimer::timeout, this, [this] { CheckRetests(); });
    FSliceTimer.setTimerType(Qt::PreciseTimer);
    connect(&FSliceTimer, &QTimer::timeout, this, [this] { NextSlice(); });
    FGoldenTimer.setInterval(GoldenPoll);
    connect(&FGoldenTimer, &QTimer::timeout, this, [this] { CheckGoldens(); });
    FStepTimer.setTimerType(Qt::PreciseTimer);
    connect(&FStepTimer, &QTimer::timeout, this, [this] { StepFrequency(); });
    FIdleTimer.setSingleShot(true);
    FIdleTimer.setTimerType(Qt::PreciseTimer);
    connect(&FIdleTimer, &QTimer::timeout, this, [this] { BeginTurn(FIdleNext); });
    FMachineChecks->OnFound = [this](const std::vector<TMachineCheck>& found) {
        for (const TMachineCheck& check : found)
            Apply(check);
    };
    FMachineChecks->Hold();
    FMemoryErrors = std::make_unique<TEdacMonitor>(FSysfsRoot);
    FMemoryErrors->OnFound = [this](const std::vector<TEdacError>& found) {
        for (const TEdacError& error : found)
            Apply(error);
    };
    FMemoryErrors->Hold();

    if (OnStarted)
        OnStarted();
    if (const QString why = FMachineChecks->Availability(); !why.isEmpty() && OnWarning)
        OnWarning(QStringLiteral("Machine checks: ") + why);
    if (!FFirst) {
        End(Completed(FRecord, *FKind));
        return;
    }
    AgreeOnGoldens();
}

// The same seed and settings give the same pool, so that a replay asks the same questions.
// The goldens are agreed on the run's own cores, so that no core it was not asked to load is;
// with one core, its kind's reference is the second opinion.
void TStabilityRun::AgreeOnGoldens() {
    FPlace = *FFirst;
    const TRunSettings& settings = FRecord.Settings;
    const double seconds =
        double(settings.SecondsPerCore) * settings.Rounds * settings.Cores.size();
    const int kinds = int(FPool.Rotation().size());
    FPool.Goldens().SetSeed(FRecord.Seed, BlockSeeds::PoolSize(seconds, kinds));
    // The run moves the rotation itself, a slice of each turn per kind.
    FPool.SetAutoRotation(false);
    if (!FKind->Checked()) {
        BeginTurn(*FFirst);
        return;
    }
    FPool.SetGoldenCores(std::vector<int>(settings.Cores.begin(), settings.Cores.end()));
    FPool.RequestGoldens();
    FGoldenTimer.start();
}

// The golden line goes first, so that the journal tells how a dissent came about before it
// blames the core.
void TStabilityRun::CheckGoldens() {
    const std::vector<TWorkerPool::TWrongResult> found = FPool.TakeWrongResults();
    for (const TGoldenReport& report : FPool.TakeGoldenReports()) {
        if (!Journal([&](TRunJournal& j) { j.Golden(report); })) {
            End(TRunOutcome::Stopped);
            return;
        }
        if (OnGoldens)
            OnGoldens(report);
    }
    for (const TWorkerPool::TWrongResult& wrong : found)
        Apply(wrong);
    if (!FPool.GoldensReady())
        return;
    FGoldenTimer.stop();
    BeginTurn(*FFirst);
}

void TStabilityRun::BeginTurn(TPlace Place) {
    FIdleAfter = 0;
    const std::vector<int>& rows = FPlan.Rows(Place);
    TCoreResult& row = Row(rows.front());
    row.PartnerCpu = TurnPartner(FPool.Rotation(), row.Cpu);
    QList<int> siblings;
    for (size_t k = 1; k < rows.size(); ++k)
        siblings << Row(rows[k]).Core;
    if (!Journal([&](TRunJournal& j) {
            j.Turn(row.Core, row.Cpu, Place.Round, QDateTime::currentDateTime(), siblings,
                   row.PartnerCpu);
        })) {
        End(TRunOutcome::Stopped);
        return;
    }
    Load(Place);
}

// The core's turn line is on the disk already.
void TStabilityRun::Load(TPlace Place) {
    const std::vector<int> previous = std::exchange(FLoadedCores, {});
    FPlace = Place;
    FPhase = TPhase::Turn;
    for (const int index : FPlan.Rows(Place))
        FLoadedCores.push_back(Row(index).Core);
    FVerdict.Begin();
    FCelsius = FGHz = std::nullopt;
    FSampledAt.reset();
    FBlocksAtEnd.clear();
    const std::vector<int> background = BackgroundCores();
    if (FDrillCore &&
        (Loaded(*FDrillCore) || std::ranges::find(background, *FDrillCore) != background.end())) {
        FPool.DrillWrongResult(*FDrillCore);
        FDrillCore = std::nullopt;
    }
    const auto before = std::chrono::steady_clock::now();
    for (const int core : previous)
        FPool.RunThread(quint16(core), false);
    for (const int core : FLoadedCores)
        FPool.RunThread(quint16(core), true);
    const auto after = std::chrono::steady_clock::now();
    if (!previous.empty())
        FLastSwitchGap = after - before;
    FTurnSince = after;
    FCpuAtStart.clear();
    for (const int core : FLoadedCores)
        FCpuAtStart.push_back(FPool.CpuTime(core).value_or(std::chrono::nanoseconds::zero()));
    FPool.RotateTo(0);
    FSlice = 0;
    if (FPool.Rotation().size() > 1) {
        FSliceTimer.setInterval(TurnLength() / int(FPool.Rotation().size()));
        FSliceTimer.start();
    }
    for (const int index : FPlan.Rows(Place))
        Row(index).Outcome = TCoreOutcome::UnderTest;
    FPool.TakeLowShares(EnoughSharePercent); // measures from now on
    FTurnTimer.start(TurnLength());
    FFindingsTimer.start();
    FLoadTimeAtStart.clear();
    for (const int core : FLoadedCores)
        FLoadTimeAtStart.push_back(FPattern->CoreLoadTime(core));
    FPattern->Start(FLoadedCores);
    FBackground->Start(background);
    if (FPattern->HoldsProcessor())
        FShareTimer.start();
    if (OnTurn)
        OnTurn(FLoadedCores.front(), Place.Round);
    if (FSteps)
        BeginSteps();
}

// The limits go on the disk before the first of them changes.
void TStabilityRun::BeginSteps() {
    std::vector<int> cpus;
    for (const int index : FPlan.Rows(FPlace))
        cpus.push_back(Row(index).Cpu);
    try {
        const TFrequencySteps::TLimits& limits = FSteps->Begin(cpus, FPlace.Round);
        if (!Journal([&](TRunJournal& j) { j.FrequencyLimits(limits); })) {
            End(TRunOutcome::Stopped);
            return;
        }
    } catch (const Exception& error) {
        FStopReason = error.Message();
        End(TRunOutcome::Stopped);
        return;
    }
    FStepTimer.setInterval(std::max(TurnLength() / FSteps->Count(), std::chrono::milliseconds(1)));
    FStepTimer.start();
    StepFrequency();
}

// A step is on the disk once its limit holds, so that a freeze is told under which.
void TStabilityRun::StepFrequency() {
    CloseStep();
    std::optional<qint64> khz;
    try {
        khz = FSteps->Next();
    } catch (const Exception& error) {
        FStopReason = error.Message();
        End(TRunOutcome::Stopped);
        return;
    }
    if (!khz) {
        FStepTimer.stop();
        return;
    }
    FStepSince = std::chrono::steady_clock::now();
    if (!Journal([&](TRunJournal& j) { j.FrequencyStep(*khz); }))
        End(TRunOutcome::Stopped);
}

// " under a frequency limit of 2.4 GHz", counted against that step; empty outside a step.
QString TStabilityRun::StepText(TCoreResult& Row, int Count) {
    const std::optional<qint64> khz = FSteps ? FSteps->Current() : std::nullopt;
    if (!khz)
        return {};
    StepOf(Row, *khz).Errors += Count;
    return QStringLiteral(" under a frequency limit of ") + CpuFrequency::LimitText(*khz);
}

// The last step holds until the limits go back: its time is counted up to each close.
void TStabilityRun::CloseStep() {
    const std::optional<qint64> khz = FSteps ? FSteps->Current() : std::nullopt;
    if (!khz)
        return;
    const double seconds = SecondsSince(FStepSince);
    FStepSince = std::chrono::steady_clock::now();
    for (const int index : FPlan.Rows(FPlace))
        StepOf(Row(index), *khz).Seconds += seconds;
}

// False when a limit could not be put back: the run stops, and its journal, which then has no
// frequency_restored, has the next start put the limits back.
bool TStabilityRun::RestoreFrequency() {
    if (!FSteps)
        return true;
    FStepTimer.stop();
    CloseStep();
    try {
        if (const std::optional<TFrequencySteps::TLimits> limits = FSteps->Restore())
            return Journal([&](TRunJournal& j) { j.FrequencyRestored(*limits); });
        return true;
    } catch (const Exception& error) {
        if (FStopReason.isEmpty())
            FStopReason = error.Message();
        return false;
    }
}

// A turn with the rotation gives each of its kinds an equal slice.
void TStabilityRun::NextSlice() {
    // Load has set the first kind, so three kinds need two ticks: the first moves to slice 1, the
    // second to slice 2 and stops the timer.
    if (++FSlice + 1 >= FPool.Rotation().size())
        FSliceTimer.stop();
    FPool.RotateTo(FSlice);
}

void TStabilityRun::CheckFindings() {
    for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
        Apply(found);
    if (FVerdict.Wrong())
        EndTurn();
}

void TStabilityRun::CheckShares() {
    for (const TWorkerPool::TLowShare& low : FPool.TakeLowShares(EnoughSharePercent))
        if (Loaded(low.Core) && OnNotEnoughLoad)
            OnNotEnoughLoad(low.Core, low.Percent);
}

// The cores stay loaded until the blocks they are in have been checked, so that a wrong result
// in the turn's last block of any of its threads is blamed within this turn.
void TStabilityRun::EndTurn() {
    FPattern->Stop();
    FBackground->Stop();
    if (!RestoreFrequency()) {
        End(TRunOutcome::Stopped);
        return;
    }
    FTurnTimer.stop();
    FSliceTimer.stop();
    FFindingsTimer.stop();
    FShareTimer.stop();
    MeasureLoad();
    FBlocksAtEnd.clear();
    for (const int core : FLoadedCores)
        if (const std::optional<std::uint64_t> done = FPool.BlocksDone(core))
            FBlocksAtEnd.emplace_back(core, *done);
    if (FBlocksAtEnd.empty()) {
        FinishTurn();
        return;
    }
    FPhase = TPhase::LastBlock;
    FEndAsked = std::chrono::steady_clock::now();
    FLastBlockTimer.start();
}

// Each core's processor time in its turn against the time its pattern meant it to compute.
void TStabilityRun::MeasureLoad() {
    for (size_t k = 0; k < FLoadedCores.size() && k < FCpuAtStart.size(); ++k) {
        const auto meant = FPattern->CoreLoadTime(FLoadedCores[k]) - FLoadTimeAtStart[k];
        if (meant < ShortestJudgedLoad)
            continue;
        const std::optional<std::chrono::nanoseconds> cpu = FPool.CpuTime(FLoadedCores[k]);
        if (cpu && double((*cpu - FCpuAtStart[k]).count()) < TestedShare * double(meant.count()))
            FShortOfLoad[size_t(FPlan.Rows(FPlace)[k])] = true;
    }
    FCpuAtStart.clear();
}

void TStabilityRun::AwaitLastBlock() {
    // A core whose count was 41 is still in its block while the count is 41. Each core of the turn
    // must move on, or LastBlockWait run out, before the turn finishes.
    const bool inBlock = std::ranges::any_of(FBlocksAtEnd, [this](const auto& atEnd) {
        return FPool.BlocksDone(atEnd.first) == atEnd.second;
    });
    if (inBlock && std::chrono::steady_clock::now() - FEndAsked < LastBlockWait)
        return;
    FLastBlockTimer.stop();
    FinishTurn();
}

void TStabilityRun::FinishTurn() {
    for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
        Apply(found);
    // Before the run's outcome may be settled on: the memory's errors count against it.
    FMemoryErrors->PollNow();
    if (!SettleTurn(false)) {
        End(TRunOutcome::Stopped);
        return;
    }
    if (!RetestTurn())
        GoOn();
}

// The rows of the turn after it, on the disk; its cores may still be loaded.
bool TStabilityRun::SettleTurn(bool CutShort) {
    FVerdict.Settle();
    const double seconds = SecondsSince(FTurnSince);
    const std::vector<int>& rows = FPlan.Rows(FPlace);
    for (size_t k = 0; k < rows.size(); ++k) {
        const int index = rows[k];
        TCoreResult& row = Row(index);
        // A core the load hops to is tested only while it carries it.
        row.TestedSeconds +=
            FRecord.Settings.Pattern == TLoadPattern::Hops && k < FLoadTimeAtStart.size()
                ? std::chrono::duration<double>(FPattern->CoreLoadTime(row.Core) -
                                                FLoadTimeAtStart[k])
                      .count()
                : seconds;
        row.Outcome =
            TTurnVerdict::Outcome(row, FShortOfLoad[size_t(index)], CutShort, FKind->Checked());
        if (!Journal([&](TRunJournal& j) { j.Result(row, FPlace.Round); }))
            return false;
        if (OnResult)
            OnResult(row);
    }
    return true;
}

// Each core of the turn that computed a wrong block runs it again, its worker parked: on its
// own core, then once on another, so that its row tells a fault that comes back from a fluke
// and a fault of the core from one of the block. They run beside this thread, which goes on
// answering; the run goes on once they are done. False when there are none.
bool TStabilityRun::RetestTurn() {
    const std::vector<int> wrong = FVerdict.TakeRetests();
    const int runs = FRecord.Settings.Retests;
    if (wrong.empty() || runs == 0)
        return false;
    for (const int core : FLoadedCores)
        FPool.RunThread(quint16(core), false);
    std::vector<TRetestAsked> asked;
    for (const int core : wrong) {
        const std::optional<TCheckedWorker::TFailedBlock> block = FPool.FailedBlock(core);
        const TCoreResult* row = FRecord.Core(core);
        if (!block || row == nullptr)
            continue;
        asked.push_back({*block, core, runs, TTurnVerdict::OtherCore(FRecord, *row),
                         FPool.TakeRetestCorruption(core, runs), row->PartnerCpu});
    }
    if (asked.empty())
        return false;
    FPhase = TPhase::Retests;
    FRetests = std::make_unique<TRetests>(std::move(asked));
    FRetestTimer.start();
    return true;
}

void TStabilityRun::CheckRetests() {
    if (!FRetests->Done())
        return;
    // Stopped first because TellRetests empties FRetests, which this handler reads at each tick.
    FRetestTimer.stop();
    TellRetests();
    GoOn();
}

// Waits for the retests under way, if any, and records what they found.
void TStabilityRun::TellRetests() {
    if (!FRetests)
        return;
    // Taken out of the member, so each set of retests is recorded once, and held here because the
    // references below point into it.
    const std::unique_ptr<TRetests> retests = std::exchange(FRetests, nullptr);
    retests->Wait();
    const std::vector<TRetestAsked>& asked = retests->Asked();
    for (std::size_t k = 0; k < asked.size(); ++k) {
        // The row is there, since RetestTurn asked only for cores that have one.
        TCoreResult* row = FRecord.Core(asked[k].Core);
        row->Retest = retests->Results()[k];
        const QString message = CoreName(*row) + QStringLiteral(": ") + RetestText(*row->Retest);
        // The seed goes along so that the block can be computed again from the journal alone.
        Journal([&](TRunJournal& j) { j.Retest(*row->Retest, asked[k].Block.Seed); });
        if (OnRetest)
            OnRetest(row->Core, message);
    }
}

// After a turn and its retests: the next turn, an idle before it, or the run's end.
void TStabilityRun::GoOn() {
    if (FVerdict.Wrong() && FRecord.Settings.StopOnError) {
        End(TRunOutcome::Failed);
        return;
    }
    const std::optional<TPlace> next = FPlan.After(FPlace);
    if (!next) {
        End(Completed(FRecord, *FKind));
        return;
    }
    if (FRecord.Settings.IdleSeconds > 0)
        BeginIdle(*next);
    else
        BeginTurn(*next);
}

// Every core is parked before the idle's line is on the disk, so that a machine that stops
// during it is blamed on no core.
void TStabilityRun::BeginIdle(TPlace Next) {
    for (const int core : FLoadedCores)
        FPool.RunThread(quint16(core), false);
    FIdleAfter = FLoadedCores.front();
    FLoadedCores.clear();
    FPhase = TPhase::Idle;
    const int seconds = FRecord.Settings.IdleSeconds;
    if (!Journal([&](TRunJournal& j) { j.Idle(FIdleAfter, seconds); })) {
        End(TRunOutcome::Stopped);
        return;
    }
    FIdleNext = Next;
    FIdleTimer.start(std::chrono::seconds(seconds));
    if (OnIdle)
        OnIdle(FIdleAfter, seconds);
}

// Blamed on the core whose worker computed it, whichever core is under test now.
void TStabilityRun::Apply(const TWorkerPool::TWrongResult& Found) {
    TCoreResult* row = FRecord.Core(Found.Core);
    if (row == nullptr) {
        // A core outside the run that dissented from the goldens is still told of.
        if (!Found.InGolden)
            ApplyBackground(Found.Core, Found.Count,
                            WrongResultMessage(
                                QStringLiteral("Core %1").arg(Found.Core), *Found.Kind, Found.Part,
                                BackgroundSeconds(Found.Core), std::nullopt, std::nullopt) +
                                BesideText(Found.Core));
        else if (OnWrongResult)
            OnWrongResult(Found.Core, GoldenDissentLine(Found.Core, *Found.Kind));
        return;
    }
    const bool current = Loaded(Found.Core);
    if (current)
        Sample(true);
    const std::optional<double> after =
        current ? std::optional<double>(SecondsSince(FTurnSince)) : BackgroundSeconds(Found.Core);
    const QString message =
        Found.InGolden
            ? GoldenDissentLine(Found.Core, *Found.Kind)
            : WrongResultMessage(CoreName(*row), *Found.Kind, Found.Part, after,
                                 current ? FCelsius : std::nullopt, current ? FGHz : std::nullopt) +
                  (current ? StepText(*row, Found.Count) : BesideText(Found.Core));
    row->Errors += Found.Count;
    if (!row->FirstError)
        row->FirstError = TFirstError{FPlace.Round, after, message};
    if (current && !FVerdict.Settled()) {
        FVerdict.Wrong(Found.Core, true);
    } else {
        // Its turn's result is on the disk already: this one follows it.
        row->Outcome = TCoreOutcome::WrongResult;
        Journal([&](TRunJournal& j) { j.Result(*row, FPlace.Round); });
    }
    if (OnWrongResult)
        OnWrongResult(Found.Core, message);
}

// A record on a CPU under test is an error of its core; any other is told and blamed on none.
void TStabilityRun::Apply(const TMachineCheck& Found) {
    TCoreResult* row = TTurnVerdict::Blamed(FRecord, Found.Cpu, FLoadedCores);
    const bool background =
        row == nullptr && !BesideText(Processors::CoreOfCpu(Found.Cpu)).isEmpty();
    if (background)
        row = FRecord.Core(Processors::CoreOfCpu(Found.Cpu));
    if (background && row == nullptr) {
        const int core = Processors::CoreOfCpu(Found.Cpu);
        ApplyBackground(
            core, Found.Count,
            MachineCheckMessage(QStringLiteral("Core %1").arg(core), Found, *FKind, std::nullopt) +
                BesideText(core));
        return;
    }
    if (row == nullptr) {
        const QString message = StrayMachineCheckMessage(
            Found, FPhase == TPhase::Idle
                       ? QStringLiteral(" during the idle after Core %1").arg(FIdleAfter)
                       : QStringLiteral(", which is not under test"));
        Journal(
            [&](TRunJournal& j) { j.MachineCheck(Found.Cpu, std::nullopt, Found.Count, message); });
        if (OnWarning)
            OnWarning(message);
        return;
    }
    if (!background)
        Sample(true);
    const std::optional<double> after =
        background ? std::nullopt : std::optional<double>(SecondsSince(FTurnSince));
    const QString message = MachineCheckMessage(CoreName(*row), Found, *FKind, after) +
                            (background ? BesideText(row->Core) : StepText(*row, Found.Count));
    row->Errors += Found.Count;
    row->MachineChecks += Found.Count;
    if (!row->FirstError)
        row->FirstError = TFirstError{FPlace.Round, after, message};
    Journal([&](TRunJournal& j) { j.MachineCheck(Found.Cpu, row->Core, Found.Count, message); });
    if (!background && !FVerdict.Settled()) {
        FVerdict.Wrong(row->Core, false);
    } else {
        row->Outcome = TTurnVerdict::LateOutcome(*row);
        Journal([&](TRunJournal& j) { j.Result(*row, FPlace.Round); });
    }
    if (OnWrongResult)
        OnWrongResult(row->Core, message);
}

// The memory's own count of errors: no core's, whichever is under test; an uncorrected one
// fails the run.
void TStabilityRun::Apply(const TEdacError& Found) {
    (Found.Uncorrected ? FRecord.UncorrectedMemoryErrors : FRecord.CorrectedMemoryErrors) +=
        Found.Count;
    const QString message = QStringLiteral("Memory error: ") + EdacErrorText(Found);
    Journal([&](TRunJournal& j) { j.MemoryError(Found, message); });
    if (OnWarning)
        OnWarning(message);
}

// A finding on a core outside the run that carried the background load: no row is its, so it
// fails the run by itself, never the core under test beside it.
void TStabilityRun::ApplyBackground(int Core, int Count, const QString& Message) {
    FRecord.BackgroundErrors += Count;
    Journal([&](TRunJournal& j) { j.BackgroundError(Core, Count, Message); });
    if (OnWrongResult)
        OnWrongResult(Core, Message);
}

// The turn's background: the chosen cores, else the run's own, but none of the turn's.
std::vector<int> TStabilityRun::BackgroundCores() const {
    const TRunSettings& settings = FRecord.Settings;
    if (settings.Background == TBackgroundLoad::None)
        return {};
    std::vector<int> cores;
    for (const int core :
         settings.BackgroundCores.isEmpty() ? settings.Cores : settings.BackgroundCores)
        if (!Loaded(core))
            cores.push_back(core);
    return cores;
}

// How long a core that carried the turn's background had been loaded: as long as the turn.
std::optional<double> TStabilityRun::BackgroundSeconds(int Core) const {
    if (BesideText(Core).isEmpty())
        return std::nullopt;
    return SecondsSince(FTurnSince);
}

// ", under the background load beside Core 2" for a core that carried it in this turn; empty
// otherwise.
QString TStabilityRun::BesideText(int Core) const {
    if (!InTurn())
        return {};
    const std::vector<int> background = BackgroundCores();
    if (std::ranges::find(background, Core) == background.end())
        return {};
    return QStringLiteral(", under the background load beside Core %1").arg(FLoadedCores.front());
}

void TStabilityRun::Stop(const QString& Reason) {
    if (!Running())
        return;
    if (!Reason.isEmpty()) {
        FStopReason = Reason;
        if (InTurn()) {
            TCoreResult& row = Row(FPlan.Rows(FPlace).front());
            if (!row.FirstError)
                row.FirstError = TFirstError{FPlace.Round, SecondsSince(FTurnSince), Reason};
        }
    }
    End(TRunOutcome::Stopped);
}

void TStabilityRun::End(TRunOutcome Outcome) {
    if (!Running())
        return;
    FGoldenTimer.stop();
    FSliceTimer.stop();
    FTurnTimer.stop();
    FFindingsTimer.stop();
    FShareTimer.stop();
    FLastBlockTimer.stop();
    FRetestTimer.stop();
    TellRetests();
    FIdleTimer.stop();
    FPattern->Stop();
    FBackground->Stop();
    if (InTurn()) {
        RestoreFrequency();
        const bool cutShort = FPhase == TPhase::Turn;
        if (cutShort)
            MeasureLoad();
        FMachineChecks->PollNow();
        if (FMemoryErrors)
            FMemoryErrors->PollNow();
        for (const int core : FLoadedCores)
            FPool.RunThread(quint16(core), false);
        for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
            Apply(found);
        if (!FVerdict.Settled())
            SettleTurn(cutShort);
        FLoadedCores.clear();
    }
    FIdleAfter = 0;
    FMachineChecks->Release();
    if (FMemoryErrors)
        FMemoryErrors->Release();
    FPhase = TPhase::Ended;
    FPool.SetAutoRotation(true);
    for (TCoreResult& row : FRecord.Cores)
        if (row.Outcome == TCoreOutcome::Untested)
            row.Outcome = TCoreOutcome::Skipped;
    FRecord.Outcome = Outcome;
    FRecord.Ended = QDateTime::currentDateTime();
    Journal([&](TRunJournal& j) { j.End(Outcome, FRecord.Ended); });
    if (OnEnd)
        OnEnd(FRecord);
}

// A journal that cannot be written ends the run: no core is loaded without its line on the disk.
bool TStabilityRun::Journal(const std::function<void(TRunJournal&)>& Write) {
    if (!FJournal)
        return false;
    try {
        Write(*FJournal);
        return true;
    } catch (const Exception& error) {
        // The first reason is the one kept. Dropping the journal makes later calls return false at
        // once, so steps that ignore a failure are followed by one that ends the run.
        if (FStopReason.isEmpty())
            FStopReason = error.Message();
        FJournal.reset();
        return false;
    }
}

// Only noted here. It takes effect at the next Load that includes this core, not in a turn already
// begun.
void TStabilityRun::DrillWrongResult(int Core) {
    FDrillCore = Core;
}

void TStabilityRun::Observe(const TMachineReading& Reading) {
    if (!Running())
        return;
    // Two cores work while the goldens are agreed on: the limit holds then too.
    if (InTurn())
        for (const int index : FPlan.Rows(FPlace)) {
            TCoreResult& row = Row(index);
            std::optional<double> celsius;
            std::optional<double> ghz;
            for (const TCpuReading& cpu : Reading.Cpus)
                if (cpu.Cpu == row.Cpu) {
                    celsius = cpu.Celsius;
                    ghz = cpu.GHz;
                }
            if (!celsius && Reading.Hottest)
                celsius = Reading.Hottest->Celsius;
            if (row.Core == FLoadedCores.front()) {
                FCelsius = celsius;
                FGHz = ghz;
            }
            Raise(row.MaxCelsius, celsius);
            Raise(row.MaxGHz, ghz);
        }
    FReading = Reading;
    // A journal that cannot take a sample takes no more lines: the run ends as at a turn line.
    if (InTurn() &&
        (!FSampledAt || std::chrono::steady_clock::now() - *FSampledAt >= SampleInterval) &&
        !Sample(false)) {
        End(TRunOutcome::Stopped);
        return;
    }
    if (const auto reason = ThermalStopReason(Reading, FThermalLimit))
        Stop(*reason);
}

// What the turn's cores read last; nothing before the first reading, which is never made up.
// False when the journal could not take it.
bool TStabilityRun::Sample(bool Finding) {
    if (!FReading || !InTurn())
        return true;
    std::vector<std::pair<int, int>> cores;
    for (const int index : FPlan.Rows(FPlace))
        cores.emplace_back(Row(index).Core, Row(index).Cpu);
    FSampledAt = std::chrono::steady_clock::now();
    return Journal(
        [&](TRunJournal& j) { j.Sample(SampleOf(*FReading, cores, FPlace.Round, Finding)); });
}

bool TStabilityRun::Running() const {
    return FPhase != TPhase::Ended;
}

// From the turn's load to the end of its retests: its cores are the run's current ones.
bool TStabilityRun::InTurn() const {
    return FPhase == TPhase::Turn || FPhase == TPhase::LastBlock || FPhase == TPhase::Retests;
}

int TStabilityRun::CurrentCore() const {
    if (!InTurn())
        return 0;
    const int carrying = FPattern->CarryingCore();
    return carrying != 0 ? carrying : FLoadedCores.front();
}

int TStabilityRun::CurrentRound() const {
    return Running() ? FPlace.Round : 0;
}

std::chrono::seconds TStabilityRun::TimeLeft() const {
    if (!Running())
        return {};
    // Before the first turn (the goldens are being agreed on) no turn has begun.
    const auto into = InTurn() ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - FTurnSince)
                               : std::chrono::milliseconds::zero();
    return std::chrono::ceil<std::chrono::seconds>(
        FPlan.TimeLeft(FPlace, TurnLength(), into, FPhase == TPhase::Idle));
}

const QString& TStabilityRun::JournalPath() const {
    return FJournalPath;
}

TCoreResult& TStabilityRun::Row(int Index) {
    return FRecord.Cores[size_t(Index)];
}

bool TStabilityRun::Loaded(int Core) const {
    return std::ranges::find(FLoadedCores, Core) != FLoadedCores.end();
}

// Belongs before Start, which sets the handler on the monitor it finds and holds it; one put in
// later would have neither.
void TStabilityRun::SetMachineCheckWatchForTesting(TMachineCheckMonitor::TFactory Factory,
                                                   std::chrono::milliseconds Interval) {
    FMachineChecks = std::make_unique<TMachineCheckMonitor>(std::move(Factory), Interval);
}

// A round of hops is one turn of every core's seconds, which the load shares out among them.
std::chrono::milliseconds TStabilityRun::TurnLength() const {
    if (FTurnLength)
        return *FTurnLength;
    const TRunSettings& settings = FRecord.Settings;
    const bool hops = settings.Pattern == TLoadPattern::Hops && !settings.AllAtOnce;
    return std::chrono::seconds(settings.SecondsPerCore) *
           (hops ? std::max<qsizetype>(settings.Cores.size(), 1) : 1);
}
