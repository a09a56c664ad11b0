// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/StabilityRun.h"

#include "load/BlockSeeds.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/ReadingText.h"
#include "load/ThermalStop.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/os/SystemRandom.h"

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

double SecondsSince(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// How a run that went through all its turns ended: a kind that checks nothing never passes.
TRunOutcome Completed(const TRunRecord& Record, const TLoadKind& Kind) {
    if (std::ranges::any_of(Record.Cores,
                            [](const TCoreResult& row) { return CoreFailed(row.Outcome); }))
        return TRunOutcome::Failed;
    return Kind.Checked() ? TRunOutcome::Passed : TRunOutcome::Unchecked;
}

void Raise(std::optional<double>& Max, std::optional<double> Value) {
    if (Value && (!Max || *Value > *Max))
        Max = Value;
}

} // namespace

QString UncheckedNote(const TLoadKind& Kind) {
    return QStringLiteral("%1 checks no results; no core stopped the machine")
        .arg(QString::fromUtf8(Kind.Name));
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, TRunSettings Settings, QString JournalFolder,
                             const QString& SysfsRoot)
    : FPool(Pool), FJournalFolder(std::move(JournalFolder)), FFirst(TPlace{}),
      FMachineChecks(std::make_unique<TMachineCheckMonitor>()) {
    FRecord.Settings = std::move(Settings);
    PlaceCores(SysfsRoot);
    GroupCores();
    FShortOfLoad.assign(FRecord.Cores.size(), false);
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, const TUnfinishedRun& Unfinished)
    : FPool(Pool), FRecord(Unfinished.Record), FJournalPath(Unfinished.Path),
      FMachineChecks(std::make_unique<TMachineCheckMonitor>()) {
    GroupCores();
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
    if (Unfinished.ResumeAt) {
        const qsizetype row = FRecord.Settings.Cores.indexOf(Unfinished.ResumeAt->Core);
        for (size_t group = 0; group < FGroups.size() && row >= 0; ++group)
            if (std::ranges::find(FGroups[group], int(row)) != FGroups[group].end())
                FFirst = TPlace{int(group), Unfinished.ResumeAt->Round};
    }
}

// With two threads per core, every thread of a chosen core's physical core is tested, and the
// threads of a physical core follow each other.
void TStabilityRun::PlaceCores(const QString& SysfsRoot) {
    TRunSettings& settings = FRecord.Settings;
    const std::vector<int> cpus = Processors::CpuIds();
    const TCpuTopology topology(cpus, SysfsRoot);
    const auto coreOf = [&](int Cpu) {
        return int(std::ranges::find(cpus, Cpu) - cpus.begin()) + 1;
    };
    if (settings.ThreadsPerCore == 2) {
        QList<int> cores;
        for (const std::vector<int>& group : topology.ByPhysicalCore())
            if (std::ranges::any_of(group,
                                    [&](int cpu) { return settings.Cores.contains(coreOf(cpu)); }))
                for (const int cpu : group)
                    cores << coreOf(cpu);
        settings.Cores = cores;
    }
    for (const int core : settings.Cores) {
        TCoreResult row{.Core = core};
        if (core >= 1 && size_t(core) <= cpus.size())
            if (const TCpuPlace* place = topology.Find(cpus[size_t(core - 1)])) {
                row.Cpu = place->Cpu;
                row.PhysicalCore = place->PhysicalCore;
                row.Thread = place->Thread;
            }
        FRecord.Cores.push_back(row);
    }
}

void TStabilityRun::GroupCores() {
    const bool both = FRecord.Settings.ThreadsPerCore == 2;
    for (size_t k = 0; k < FRecord.Cores.size(); ++k) {
        const int physical = FRecord.Cores[k].PhysicalCore;
        if (both && k > 0 && physical > 0 && physical == FRecord.Cores[k - 1].PhysicalCore)
            FGroups.back().push_back(int(k));
        else
            FGroups.push_back({int(k)});
    }
}

TStabilityRun::~TStabilityRun() {
    OnStarted = nullptr;
    OnGoldens = nullptr;
    OnTurn = nullptr;
    OnWrongResult = nullptr;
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
    for (size_t k = 0; k < workers->size(); ++k)
        if (!(*workers)[k]->Suspended())
            throw Exception(QStringLiteral("Core %1 is loaded: a stability test loads one core "
                                           "at a time")
                                .arg(k + 1));
    if (!FPool.SetLoadKind(*FKind))
        throw Exception(QStringLiteral("This machine cannot run %1").arg(FKind->Caption));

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
        FJournal.emplace(FJournalFolder, FRecord, mirror);
        FJournalPath = FJournal->Path();
    } else {
        FJournal.emplace(TRunJournal::Reopen(FJournalPath, mirror));
        FJournal->Resume();
    }
    if (settings.Pattern == TLoadPattern::Bursts)
        FBursts = std::make_unique<TBurstDriver>(FPool, FRecord.Seed);
    FStarted = true;
    FRunning = true;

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
    FIdleTimer.setSingleShot(true);
    FIdleTimer.setTimerType(Qt::PreciseTimer);
    connect(&FIdleTimer, &QTimer::timeout, this, [this] { BeginTurn(FIdleNext); });
    FMachineChecks->OnFound = [this](const std::vector<TMachineCheck>& found) {
        for (const TMachineCheck& check : found)
            Apply(check);
    };
    FMachineChecks->Hold();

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
        FirstTurn();
        return;
    }
    // The run's own cores first, so that a core that dissents has a row to be blamed in.
    std::vector<int> cores(settings.Cores.begin(), settings.Cores.end());
    for (int core = 1; core <= Processors::Count(); ++core)
        if (!settings.Cores.contains(core))
            cores.push_back(core);
    FPool.SetGoldenCores(cores);
    FPool.RequestGoldens();
    FGoldenTimer.start();
}

// The golden line goes first, so that the journal tells how a dissent came about before it
// blames the core.
void TStabilityRun::CheckGoldens() {
    const std::vector<TWorkerPool::TWrongResult> found = FPool.TakeWrongResults();
    for (const TGoldenReport& report : FPool.TakeGoldenReports()) {
        const bool written = Journal([&](TRunJournal& j) { j.Golden(report); });
        if (!written) {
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
    FirstTurn();
}

// A turn with the rotation gives each of its kinds an equal slice.
void TStabilityRun::NextSlice() {
    if (++FSlice + 1 >= FPool.Rotation().size())
        FSliceTimer.stop();
    FPool.RotateTo(FSlice);
}

void TStabilityRun::FirstTurn() {
    BeginTurn(*FFirst);
}

void TStabilityRun::BeginTurn(TPlace Place) {
    FIdleAfter = 0;
    const std::vector<int>& rows = TurnRows(Place);
    const TCoreResult& row = Row(rows.front());
    QList<int> siblings;
    for (size_t k = 1; k < rows.size(); ++k)
        siblings << Row(rows[k]).Core;
    if (!Journal([&](TRunJournal& j) {
            j.Turn(row.Core, row.Cpu, Place.Round, QDateTime::currentDateTime(), siblings);
        })) {
        End(TRunOutcome::Stopped);
        return;
    }
    Load(Place);
}

// Every core is parked before the idle's line is on the disk, so that a machine that stops
// during it is blamed on no core.
void TStabilityRun::BeginIdle(TPlace Next) {
    for (const int core : FLoadedCores)
        FPool.RunThread(quint16(core), false);
    FLoadedCores.clear();
    FIdleAfter = FCurrentCore;
    FCurrentCore = 0;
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

// The core's turn line is on the disk already.
void TStabilityRun::Load(TPlace Place) {
    const std::vector<int> previous = std::exchange(FLoadedCores, {});
    FPlace = Place;
    for (const int index : TurnRows(Place))
        FLoadedCores.push_back(Row(index).Core);
    TCoreResult& row = Row(TurnRows(Place).front());
    FCurrentCore = row.Core;
    FTurnWrong = FTurnShort = FTurnSettled = false;
    FTurnWrongCores.clear();
    FCelsius = FGHz = std::nullopt;
    FBlocksAtEnd.clear();
    if (FDrillCore && Loaded(*FDrillCore)) {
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
    FPool.RotateTo(0);
    FSlice = 0;
    if (FPool.Rotation().size() > 1) {
        FSliceTimer.setInterval(TurnLength() / int(FPool.Rotation().size()));
        FSliceTimer.start();
    }
    for (const int index : TurnRows(Place))
        Row(index).Outcome = TCoreOutcome::UnderTest;
    FPool.TakeLowShares(EnoughSharePercent); // measures from now on
    FTurnTimer.start(TurnLength());
    FFindingsTimer.start();
    // Rests leave the processor to others on purpose: only a steady load measures its share.
    if (FBursts)
        FBursts->Start(FLoadedCores);
    else
        FShareTimer.start();
    if (OnTurn)
        OnTurn(row.Core, Place.Round);
}

// The cores stay loaded until the blocks they are in have been checked, so that a wrong result
// in the turn's last block of any of its threads is blamed within this turn.
void TStabilityRun::EndTurn() {
    if (FBursts)
        FBursts->Stop();
    FTurnTimer.stop();
    FSliceTimer.stop();
    FFindingsTimer.stop();
    FShareTimer.stop();
    FBlocksAtEnd.clear();
    for (const int core : FLoadedCores)
        if (const std::optional<std::uint64_t> done = FPool.BlocksDone(core))
            FBlocksAtEnd.emplace_back(core, *done);
    if (FBlocksAtEnd.empty()) {
        FinishTurn();
        return;
    }
    FEndAsked = std::chrono::steady_clock::now();
    FLastBlockTimer.start();
}

void TStabilityRun::AwaitLastBlock() {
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
    if (!SettleTurn()) {
        End(TRunOutcome::Stopped);
        return;
    }
    if (!RetestTurn())
        GoOn();
}

// After a turn and its retests: the next turn, an idle before it, or the run's end.
void TStabilityRun::GoOn() {
    if (FTurnWrong && FRecord.Settings.StopOnError) {
        End(TRunOutcome::Failed);
        return;
    }
    const std::optional<TPlace> next = After(FPlace);
    if (!next) {
        End(Completed(FRecord, *FKind));
        return;
    }
    if (FRecord.Settings.IdleSeconds > 0)
        BeginIdle(*next);
    else
        BeginTurn(*next);
}

// The current core's row after its turn, on the disk; the core may still be loaded.
bool TStabilityRun::SettleTurn() {
    FTurnSettled = true;
    const double seconds = SecondsSince(FTurnSince);
    for (const int index : TurnRows(FPlace)) {
        TCoreResult& row = Row(index);
        row.TestedSeconds += seconds;
        if (FTurnShort)
            FShortOfLoad[size_t(index)] = true;
        if (row.Errors > row.MachineChecks || row.FrozeMachine)
            row.Outcome = TCoreOutcome::WrongResult;
        else if (row.MachineChecks > 0)
            row.Outcome = TCoreOutcome::MachineCheck;
        else if (FShortOfLoad[size_t(index)])
            row.Outcome = TCoreOutcome::NotEnoughLoad;
        else
            row.Outcome = FKind->Checked() ? TCoreOutcome::Passed : TCoreOutcome::Unchecked;
        if (!Journal([&](TRunJournal& j) { j.Result(row, FPlace.Round); }))
            return false;
    }
    return true;
}

void TStabilityRun::CheckFindings() {
    for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
        Apply(found);
    if (FTurnWrong)
        EndTurn();
}

void TStabilityRun::CheckShares() {
    for (const TWorkerPool::TLowShare& low : FPool.TakeLowShares(EnoughSharePercent)) {
        if (!Loaded(low.Core))
            continue;
        FTurnShort = true;
        if (OnNotEnoughLoad)
            OnNotEnoughLoad(low.Core, low.Percent);
    }
}

// Blamed on the core whose worker computed it, whichever core is under test now.
void TStabilityRun::Apply(const TWorkerPool::TWrongResult& Found) {
    TCoreResult* row = FRecord.Core(Found.Core);
    if (row == nullptr) {
        // A core outside the run that dissented from the goldens is still told of.
        if (Found.InGolden && OnWrongResult)
            OnWrongResult(Found.Core, GoldenDissentLine(Found.Core, *Found.Kind));
        return;
    }
    const bool current = Loaded(Found.Core);
    const std::optional<double> after =
        current ? std::optional<double>(SecondsSince(FTurnSince)) : std::nullopt;
    const QString message = Found.InGolden ? GoldenDissentLine(Found.Core, *Found.Kind)
                                           : WrongResultMessage(CoreName(*row), *Found.Kind, after,
                                                                current ? FCelsius : std::nullopt,
                                                                current ? FGHz : std::nullopt);
    row->Errors += Found.Count;
    if (!row->FirstError)
        row->FirstError = TFirstError{FPlace.Round, after, message};
    if (current && !FTurnSettled) {
        FTurnWrong = true;
        if (std::ranges::find(FTurnWrongCores, Found.Core) == FTurnWrongCores.end())
            FTurnWrongCores.push_back(Found.Core);
    } else {
        // Its turn's result is on the disk already: this one follows it.
        row->Outcome = TCoreOutcome::WrongResult;
        Journal([&](TRunJournal& j) { j.Result(*row, FPlace.Round); });
    }
    if (OnWrongResult)
        OnWrongResult(Found.Core, message);
}

// Each core of the turn that computed a wrong block runs it again, its worker parked: on its
// own core, then once on another, so that its row tells a fault that comes back from a fluke
// and a fault of the core from one of the block. They run beside this thread, which goes on
// answering; the run goes on once they are done. False when there are none.
bool TStabilityRun::RetestTurn() {
    if (FTurnWrongCores.empty())
        return false;
    for (const int core : FLoadedCores)
        FPool.RunThread(quint16(core), false);
    std::vector<TRetestAsked> asked;
    for (const int core : std::exchange(FTurnWrongCores, {})) {
        const std::optional<TCheckedWorker::TFailedBlock> block = FPool.FailedBlock(core);
        const TCoreResult* row = FRecord.Core(core);
        if (!block || row == nullptr)
            continue;
        const int runs = FRecord.Settings.Retests;
        asked.push_back(
            {*block, core, runs, OtherCore(*row), FPool.TakeRetestCorruption(core, runs)});
    }
    if (asked.empty())
        return false;
    FRetests = std::make_unique<TRetests>(std::move(asked));
    FRetestTimer.start();
    return true;
}

void TStabilityRun::CheckRetests() {
    if (!FRetests->Done())
        return;
    FRetestTimer.stop();
    TellRetests();
    GoOn();
}

// Waits for the retests under way, if any, and records what they found.
void TStabilityRun::TellRetests() {
    if (!FRetests)
        return;
    const std::unique_ptr<TRetests> retests = std::exchange(FRetests, nullptr);
    retests->Wait();
    const std::vector<TRetestAsked>& asked = retests->Asked();
    for (std::size_t k = 0; k < asked.size(); ++k) {
        TCoreResult* row = FRecord.Core(asked[k].Core);
        row->Retest = retests->Results()[k];
        const QString message = CoreName(*row) + QStringLiteral(": ") + RetestText(*row->Retest);
        Journal([&](TRunJournal& j) { j.Retest(*row->Retest, asked[k].Block.Seed); });
        if (OnRetest)
            OnRetest(row->Core, message);
    }
}

// Another physical core that has not failed, of the run first; none on a machine of one core.
int TStabilityRun::OtherCore(const TCoreResult& Failed) const {
    for (const TCoreResult& row : FRecord.Cores)
        if (row.Core != Failed.Core && !CoreFailed(row.Outcome) &&
            (row.PhysicalCore == 0 || row.PhysicalCore != Failed.PhysicalCore))
            return row.Core;
    for (int core = 1; core <= Processors::Count(); ++core)
        if (core != Failed.Core && !FRecord.Settings.Cores.contains(core))
            return core;
    for (const TCoreResult& row : FRecord.Cores)
        if (row.Core != Failed.Core)
            return row.Core;
    return 0;
}

// A record on a CPU under test is an error of its core; any other is told and blamed on none.
void TStabilityRun::Apply(const TMachineCheck& Found) {
    TCoreResult* row = nullptr;
    for (TCoreResult& candidate : FRecord.Cores)
        if (candidate.Cpu == Found.Cpu && Loaded(candidate.Core))
            row = &candidate;
    if (row == nullptr) {
        const QString message = StrayMachineCheckMessage(
            Found, FIdleAfter != 0
                       ? QStringLiteral(" during the idle after Core %1").arg(FIdleAfter)
                       : QStringLiteral(", which is not under test"));
        Journal(
            [&](TRunJournal& j) { j.MachineCheck(Found.Cpu, std::nullopt, Found.Count, message); });
        if (OnWarning)
            OnWarning(message);
        return;
    }
    const double after = SecondsSince(FTurnSince);
    const QString message = MachineCheckMessage(CoreName(*row), Found, *FKind, after);
    row->Errors += Found.Count;
    row->MachineChecks += Found.Count;
    if (!row->FirstError)
        row->FirstError = TFirstError{FPlace.Round, after, message};
    Journal([&](TRunJournal& j) { j.MachineCheck(Found.Cpu, row->Core, Found.Count, message); });
    if (!FTurnSettled) {
        FTurnWrong = true;
    } else {
        row->Outcome = row->Errors > row->MachineChecks ? TCoreOutcome::WrongResult
                                                        : TCoreOutcome::MachineCheck;
        Journal([&](TRunJournal& j) { j.Result(*row, FPlace.Round); });
    }
    if (OnWrongResult)
        OnWrongResult(row->Core, message);
}

void TStabilityRun::Stop(const QString& Reason) {
    if (!FRunning)
        return;
    if (!Reason.isEmpty()) {
        FStopReason = Reason;
        if (FCurrentCore != 0) {
            TCoreResult& row = Row(TurnRows(FPlace).front());
            if (!row.FirstError)
                row.FirstError = TFirstError{FPlace.Round, SecondsSince(FTurnSince), Reason};
        }
    }
    End(TRunOutcome::Stopped);
}

void TStabilityRun::End(TRunOutcome Outcome) {
    if (!FRunning)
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
    FIdleAfter = 0;
    if (FBursts)
        FBursts->Stop();
    if (FCurrentCore != 0) {
        FMachineChecks->PollNow();
        for (const int core : FLoadedCores)
            FPool.RunThread(quint16(core), false);
        for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
            Apply(found);
        if (!FTurnSettled)
            SettleTurn();
        FCurrentCore = 0;
        FLoadedCores.clear();
    }
    FMachineChecks->Release();
    FRunning = false;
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
        if (FStopReason.isEmpty())
            FStopReason = error.Message();
        FJournal.reset();
        return false;
    }
}

void TStabilityRun::DrillWrongResult(int Core) {
    FDrillCore = Core;
}

void TStabilityRun::Observe(const TMachineReading& Reading) {
    if (!FRunning)
        return;
    // Two cores work while the goldens are agreed on: the limit holds then too.
    if (FCurrentCore == 0) {
        if (const auto reason = ThermalStopReason(Reading, FThermalLimit))
            Stop(*reason);
        return;
    }
    for (const int index : TurnRows(FPlace)) {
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
        if (row.Core == FCurrentCore) {
            FCelsius = celsius;
            FGHz = ghz;
        }
        Raise(row.MaxCelsius, celsius);
        Raise(row.MaxGHz, ghz);
    }
    if (const auto reason = ThermalStopReason(Reading, FThermalLimit))
        Stop(*reason);
}

bool TStabilityRun::Running() const {
    return FRunning;
}

int TStabilityRun::CurrentCore() const {
    return FCurrentCore;
}

int TStabilityRun::CurrentRound() const {
    return FRunning ? FPlace.Round : 0;
}

std::chrono::seconds TStabilityRun::TimeLeft() const {
    if (!FRunning)
        return {};
    const auto cores = int(FGroups.size());
    const int turnsAfter =
        (FRecord.Settings.Rounds - FPlace.Round) * cores + cores - 1 - FPlace.Index;
    // Before the first turn (the goldens are being agreed on) no turn has begun; during an idle
    // the turn it follows is over.
    const auto elapsed = FCurrentCore == 0 ? std::chrono::milliseconds::zero()
                                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - FTurnSince);
    const auto turn = FIdleAfter != 0 ? std::chrono::milliseconds::zero() : TurnLength();
    const std::chrono::milliseconds idles =
        std::chrono::seconds(FRecord.Settings.IdleSeconds) * (turnsAfter + (FIdleAfter != 0));
    const auto left = TurnLength() * turnsAfter + idles +
                      std::max(turn - elapsed, std::chrono::milliseconds::zero());
    return std::chrono::ceil<std::chrono::seconds>(left);
}

const QString& TStabilityRun::JournalPath() const {
    return FJournalPath;
}

std::optional<TStabilityRun::TPlace> TStabilityRun::After(TPlace Place) const {
    if (Place.Index + 1 < int(FGroups.size()))
        return TPlace{Place.Index + 1, Place.Round};
    if (Place.Round < FRecord.Settings.Rounds)
        return TPlace{0, Place.Round + 1};
    return std::nullopt;
}

TCoreResult& TStabilityRun::Row(int Index) {
    return FRecord.Cores[size_t(Index)];
}

const std::vector<int>& TStabilityRun::TurnRows(TPlace Place) const {
    return FGroups[size_t(Place.Index)];
}

bool TStabilityRun::Loaded(int Core) const {
    return std::ranges::find(FLoadedCores, Core) != FLoadedCores.end();
}

void TStabilityRun::SetMachineCheckWatchForTesting(TMachineCheckMonitor::TFactory Factory,
                                                   std::chrono::milliseconds Interval) {
    FMachineChecks = std::make_unique<TMachineCheckMonitor>(std::move(Factory), Interval);
}

std::chrono::milliseconds TStabilityRun::TurnLength() const {
    return FTurnLength ? *FTurnLength : std::chrono::seconds(FRecord.Settings.SecondsPerCore);
}
