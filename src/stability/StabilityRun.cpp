#include "stability/StabilityRun.h"

#include "load/BlockSeeds.h"
#include "load/GoldenText.h"
#include "load/ReadingText.h"
#include "load/ThermalStop.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/os/SystemRandom.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto FindingsInterval = 50ms;
constexpr auto GoldenPoll = 10ms;
constexpr auto ShareInterval = 2s;
constexpr double EnoughSharePercent = 90;
// A checked block takes a few milliseconds; a core that takes longer to finish one is not
// waited for, and what it finds is still blamed on it at its next turn.
constexpr auto LastBlockWait = 60ms;
constexpr auto LastBlockPoll = 1ms;

double SecondsSince(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// How a run that went through all its turns ended: a kind that checks nothing never passes.
TRunOutcome Completed(const TRunRecord& Record, const TLoadKind& Kind) {
    if (std::ranges::any_of(Record.Cores, [](const TCoreResult& row) {
            return row.Outcome == TCoreOutcome::WrongResult;
        }))
        return TRunOutcome::Failed;
    return Kind.Checked() ? TRunOutcome::Passed : TRunOutcome::Unchecked;
}

void Raise(std::optional<double>& Max, std::optional<double> Value) {
    if (Value && (!Max || *Value > *Max))
        Max = Value;
}

} // namespace

QString WrongResultMessage(int Core, const TLoadKind& Kind, std::optional<double> AfterSeconds,
                           std::optional<double> Celsius, std::optional<double> GHz) {
    return QStringLiteral("Core %1: wrong result (%2) after %3 at %4, %5")
        .arg(Core)
        .arg(QString::fromUtf8(Kind.Name),
             AfterSeconds ? QStringLiteral("%1 s").arg(*AfterSeconds, 0, 'f', 1)
                          : QStringLiteral("n/a"),
             DegreesText(Celsius), ClockText(GHz));
}

QString UncheckedNote(const TLoadKind& Kind) {
    return QStringLiteral("%1 checks no results; no core stopped the machine")
        .arg(QString::fromUtf8(Kind.Name));
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, TRunSettings Settings, QString JournalFolder)
    : FPool(Pool), FJournalFolder(std::move(JournalFolder)), FFirst(TPlace{}) {
    FRecord.Settings = std::move(Settings);
    for (const int core : FRecord.Settings.Cores)
        FRecord.Cores.push_back(TCoreResult{.Core = core});
    FShortOfLoad.assign(FRecord.Cores.size(), false);
}

TStabilityRun::TStabilityRun(TWorkerPool& Pool, const TUnfinishedRun& Unfinished)
    : FPool(Pool), FRecord(Unfinished.Record), FJournalPath(Unfinished.Path) {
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
        const auto& cores = FRecord.Settings.Cores;
        const qsizetype index = cores.indexOf(Unfinished.ResumeAt->Core);
        if (index >= 0)
            FFirst = TPlace{int(index), Unfinished.ResumeAt->Round};
    }
}

TStabilityRun::~TStabilityRun() {
    OnStarted = nullptr;
    OnGoldens = nullptr;
    OnTurn = nullptr;
    OnWrongResult = nullptr;
    OnNotEnoughLoad = nullptr;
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
    FSliceTimer.setTimerType(Qt::PreciseTimer);
    connect(&FSliceTimer, &QTimer::timeout, this, [this] { NextSlice(); });
    FGoldenTimer.setInterval(GoldenPoll);
    connect(&FGoldenTimer, &QTimer::timeout, this, [this] { CheckGoldens(); });

    if (OnStarted)
        OnStarted();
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
    const TPlace first = *FFirst;
    const TCoreResult& row = Row(first.Index);
    if (!Journal([&](TRunJournal& j) { j.Turn(row.Core, row.Cpu, first.Round); })) {
        End(TRunOutcome::Stopped);
        return;
    }
    Load(first);
}

// The core's turn line is on the disk already.
void TStabilityRun::Load(TPlace Place) {
    const int previous = FCurrentCore;
    FPlace = Place;
    TCoreResult& row = Row(Place.Index);
    FCurrentCore = row.Core;
    FTurnWrong = FTurnShort = FTurnSettled = false;
    FCelsius = FGHz = std::nullopt;
    FBlocksAtEnd = std::nullopt;
    if (FDrillCore == row.Core) {
        FPool.DrillWrongResult(row.Core);
        FDrillCore = std::nullopt;
    }
    const auto before = std::chrono::steady_clock::now();
    if (previous != 0)
        FPool.RunThread(quint16(previous), false);
    FPool.RunThread(quint16(row.Core), true);
    const auto after = std::chrono::steady_clock::now();
    if (previous != 0)
        FLastSwitchGap = after - before;
    FTurnSince = after;
    FPool.RotateTo(0);
    FSlice = 0;
    if (FPool.Rotation().size() > 1) {
        FSliceTimer.setInterval(TurnLength() / int(FPool.Rotation().size()));
        FSliceTimer.start();
    }
    row.Outcome = TCoreOutcome::UnderTest;
    FPool.TakeLowShares(EnoughSharePercent); // measures from now on
    FTurnTimer.start(TurnLength());
    FFindingsTimer.start();
    FShareTimer.start();
    if (OnTurn)
        OnTurn(row.Core, Place.Round);
}

// The core stays loaded until the block it is in has been checked, so that a wrong result in
// the turn's last block is blamed within this turn.
void TStabilityRun::EndTurn() {
    FTurnTimer.stop();
    FSliceTimer.stop();
    FFindingsTimer.stop();
    FShareTimer.stop();
    FBlocksAtEnd = FPool.BlocksDone(FCurrentCore);
    if (!FBlocksAtEnd) {
        FinishTurn();
        return;
    }
    FEndAsked = std::chrono::steady_clock::now();
    FLastBlockTimer.start();
}

void TStabilityRun::AwaitLastBlock() {
    const std::optional<std::uint64_t> done = FPool.BlocksDone(FCurrentCore);
    if (done && *done == *FBlocksAtEnd &&
        std::chrono::steady_clock::now() - FEndAsked < LastBlockWait)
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
    if (FTurnWrong && FRecord.Settings.StopOnError) {
        End(TRunOutcome::Failed);
        return;
    }
    const std::optional<TPlace> next = After(FPlace);
    if (!next) {
        End(Completed(FRecord, *FKind));
        return;
    }
    const TCoreResult& row = Row(next->Index);
    if (!Journal([&](TRunJournal& j) { j.Turn(row.Core, row.Cpu, next->Round); })) {
        End(TRunOutcome::Stopped);
        return;
    }
    Load(*next);
}

// The current core's row after its turn, on the disk; the core may still be loaded.
bool TStabilityRun::SettleTurn() {
    FTurnSettled = true;
    TCoreResult& row = Row(FPlace.Index);
    row.TestedSeconds += SecondsSince(FTurnSince);
    if (FTurnShort)
        FShortOfLoad[size_t(FPlace.Index)] = true;
    if (row.Errors > 0 || row.FrozeMachine)
        row.Outcome = TCoreOutcome::WrongResult;
    else if (FShortOfLoad[size_t(FPlace.Index)])
        row.Outcome = TCoreOutcome::NotEnoughLoad;
    else
        row.Outcome = FKind->Checked() ? TCoreOutcome::Passed : TCoreOutcome::Unchecked;
    return Journal([&](TRunJournal& j) { j.Result(row, FPlace.Round); });
}

void TStabilityRun::CheckFindings() {
    for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
        Apply(found);
    if (FTurnWrong)
        EndTurn();
}

void TStabilityRun::CheckShares() {
    for (const TWorkerPool::TLowShare& low : FPool.TakeLowShares(EnoughSharePercent)) {
        if (low.Core != FCurrentCore)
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
    const bool current = Found.Core == FCurrentCore;
    const std::optional<double> after =
        current ? std::optional<double>(SecondsSince(FTurnSince)) : std::nullopt;
    const QString message = Found.InGolden ? GoldenDissentLine(Found.Core, *Found.Kind)
                                           : WrongResultMessage(Found.Core, *Found.Kind, after,
                                                                current ? FCelsius : std::nullopt,
                                                                current ? FGHz : std::nullopt);
    row->Errors += Found.Count;
    if (!row->FirstError)
        row->FirstError = TFirstError{FPlace.Round, after, message};
    if (current && !FTurnSettled) {
        FTurnWrong = true;
    } else {
        // Its turn's result is on the disk already: this one follows it.
        row->Outcome = TCoreOutcome::WrongResult;
        Journal([&](TRunJournal& j) { j.Result(*row, FPlace.Round); });
    }
    if (OnWrongResult)
        OnWrongResult(Found.Core, message);
}

void TStabilityRun::Stop(const QString& Reason) {
    if (!FRunning)
        return;
    if (!Reason.isEmpty()) {
        FStopReason = Reason;
        if (FCurrentCore != 0) {
            TCoreResult& row = Row(FPlace.Index);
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
    if (FCurrentCore != 0) {
        FPool.RunThread(quint16(FCurrentCore), false);
        for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults())
            Apply(found);
        if (!FTurnSettled)
            SettleTurn();
        FCurrentCore = 0;
    }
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
    TCoreResult& row = Row(FPlace.Index);
    std::optional<double> celsius;
    std::optional<double> ghz;
    for (const TCpuReading& cpu : Reading.Cpus)
        if (cpu.Cpu == row.Cpu) {
            celsius = cpu.Celsius;
            ghz = cpu.GHz;
        }
    if (!celsius && Reading.Hottest)
        celsius = Reading.Hottest->Celsius;
    FCelsius = celsius;
    FGHz = ghz;
    Raise(row.MaxCelsius, celsius);
    Raise(row.MaxGHz, ghz);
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
    const auto cores = int(FRecord.Cores.size());
    const int turnsAfter =
        (FRecord.Settings.Rounds - FPlace.Round) * cores + cores - 1 - FPlace.Index;
    // Before the first turn (the goldens are being agreed on) no turn has begun.
    const auto elapsed = FCurrentCore == 0 ? std::chrono::milliseconds::zero()
                                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - FTurnSince);
    const auto left = TurnLength() * turnsAfter +
                      std::max(TurnLength() - elapsed, std::chrono::milliseconds::zero());
    return std::chrono::ceil<std::chrono::seconds>(left);
}

const QString& TStabilityRun::JournalPath() const {
    return FJournalPath;
}

std::optional<TStabilityRun::TPlace> TStabilityRun::After(TPlace Place) const {
    if (Place.Index + 1 < int(FRecord.Cores.size()))
        return TPlace{Place.Index + 1, Place.Round};
    if (Place.Round < FRecord.Settings.Rounds)
        return TPlace{0, Place.Round + 1};
    return std::nullopt;
}

TCoreResult& TStabilityRun::Row(int Index) {
    return FRecord.Cores[size_t(Index)];
}

std::chrono::milliseconds TStabilityRun::TurnLength() const {
    return FTurnLength ? *FTurnLength : std::chrono::seconds(FRecord.Settings.SecondsPerCore);
}
