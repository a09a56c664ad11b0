// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/LoadSession.h"

#include "load/Blame.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/ThermalStop.h"
#include "platform/os/MachineChecks.h"
#include "platform/os/Processors.h"

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point Since) {
    return std::chrono::duration<double>(TClock::now() - Since).count();
}

QString CoreName(int Core) {
    return QStringLiteral("Core %1").arg(Core);
}

TLoadSession::TFinding Finding(TLoadSession::TFinding::TWhat What, QString Message) {
    TLoadSession::TFinding finding;
    finding.What = What;
    finding.Message = std::move(Message);
    return finding;
}

} // namespace

TLoadSession::TLoadSession(TWorkerPool& Pool, QString SysfsRoot)
    : FPool(Pool), FMachineChecks(std::make_unique<TMachineCheckMonitor>()),
      FMemoryErrors(std::move(SysfsRoot)),
      FPattern(MakePatternDriver(TLoadPattern::Steady, Pool, 0)) {
    FFindingsTimer.setInterval(FindingsInterval);
    connect(&FFindingsTimer, &QTimer::timeout, this, [this] { CollectFindings(); });
    FShareTimer.setInterval(ShareInterval);
    connect(&FShareTimer, &QTimer::timeout, this, [this] { CollectLowShares(); });
    // Replaces the monitor made above, which exists by then because this call asks it whether it
    // is watching. An empty factory means the monitor's own default watch.
    SetMachineCheckWatch({}, std::chrono::seconds(1));
    FMemoryErrors.OnFound = [this](const std::vector<TEdacError>& found) {
        // Every error is told, but only uncorrected ones raise the count that makes the session
        // fail.
        for (const TEdacError& error : found) {
            if (error.Uncorrected)
                FUncorrectedMemoryErrors += error.Count;
            TFinding finding = Finding(TFinding::TWhat::MemoryError,
                                       QStringLiteral("Memory error: ") + EdacErrorText(error));
            finding.Uncorrected = error.Uncorrected;
            finding.Count = error.Count;
            Tell(std::move(finding));
        }
    };
}

TLoadSession::~TLoadSession() = default;

void TLoadSession::SetMachineCheckWatch(TMachineCheckMonitor::TFactory Factory,
                                        std::chrono::milliseconds Interval) {
    // A watch under way is carried over: the old monitor is released before it is replaced, and
    // the new one is held only once its handler is set.
    const bool watching = FMachineChecks->Watching();
    if (watching)
        FMachineChecks->Release();
    FMachineChecks = std::make_unique<TMachineCheckMonitor>(std::move(Factory), Interval);
    FMachineChecks->OnFound = [this](const std::vector<TMachineCheck>& found) {
        TakeMachineChecks(found);
    };
    if (watching)
        FMachineChecks->Hold();
}

void TLoadSession::SetLoaded(int Core, bool Loaded) {
    // A core let go is woken from its rest first, so that it never parks resting.
    if (!Loaded)
        FPattern->Stop();
    FPool.RunThread(quint16(Core), Loaded);
    if (Loaded) {
        FLoaded.insert(Core);
        // Overwritten on each load but kept when the core is let go, so a finding collected
        // afterwards can still say how long ago the load began. `FStarted` is set only once.
        FLoadedSince[Core] = TClock::now();
        if (!FStarted)
            FStarted = TClock::now();
    } else {
        FLoaded.erase(Core);
    }
    Watch();
}

void TLoadSession::SetPattern(TLoadPattern Pattern, std::uint64_t Seed) {
    // The old driver is stopped before it is replaced, so that no core keeps a rest it ordered;
    // Watch then starts the new one on the loaded cores.
    FPattern->Stop();
    FPattern = MakePatternDriver(Pattern, FPool, Seed);
    Watch();
}

void TLoadSession::KindChanged() {
    Watch();
}

// The findings of a core that was just released are still collected. Rests leave the processor
// to others on purpose: only a steady load measures its share.
void TLoadSession::Watch() {
    // Every change of load, pattern or kind ends here. Timers and monitors are switched only where
    // their state differs from the one wanted, so a repeated call neither restarts a timer nor
    // takes a second hold.
    const bool loaded = !FLoaded.empty();
    const bool checked = loaded && FPool.LoadKind().Checked();
    if (!checked)
        CollectFindings();
    if (checked != FFindingsTimer.isActive())
        checked ? FFindingsTimer.start() : FFindingsTimer.stop();
    const bool share = loaded && FPattern->HoldsProcessor();
    if (share && !FShareTimer.isActive())
        FPool.TakeLowShares(EnoughSharePercent); // measures from now on
    if (share != FShareTimer.isActive())
        share ? FShareTimer.start() : FShareTimer.stop();
    // The driver is restarted each time, since the loaded cores may have changed; it gets them in
    // ascending order, as the set keeps them.
    FPattern->Stop();
    if (loaded)
        FPattern->Start(std::vector<int>(FLoaded.begin(), FLoaded.end()));
    if (loaded != FMachineChecks->Watching())
        loaded ? FMachineChecks->Hold() : FMachineChecks->Release();
    if (loaded != FMemoryErrors.Watching())
        loaded ? FMemoryErrors.Hold() : FMemoryErrors.Release();
}

void TLoadSession::Observe(const TMachineReading& Reading) {
    // Kept even while nothing is loaded or no limit is set: the lines of later findings take their
    // temperature and clock from it.
    FReading = Reading;
    if (FLoaded.empty() || !FThermalLimit)
        return;
    if (const std::optional<QString> reason = ThermalStopReason(Reading, *FThermalLimit)) {
        // Walks a copy, because SetLoaded erases from `FLoaded`. With all cores let go before the
        // finding is told, the next hot reading returns early and does not tell it again.
        for (const int core : std::set<int>(FLoaded))
            SetLoaded(core, false);
        Tell(Finding(TFinding::TWhat::ThermalStop, *reason));
    }
}

void TLoadSession::Finish() {
    // Both monitors are polled while the cores are still loaded: letting the last one go releases
    // the monitors, and a machine check can be blamed only on a loaded core.
    FMachineChecks->PollNow();
    FMemoryErrors.PollNow();
    for (const int core : std::set<int>(FLoaded))
        SetLoaded(core, false);
    // Needed where no core was loaded any more and the loop above did nothing.
    CollectFindings();
}

// Wrong results and machine checks add up: 2 of one and 1 of the other make 3. A core without
// either has 0.
int TLoadSession::Errors(int Core) const {
    const auto wrong = FWrong.find(Core);
    const auto checks = FChecks.find(Core);
    return (wrong == FWrong.end() ? 0 : wrong->second) +
           (checks == FChecks.end() ? 0 : checks->second);
}

double TLoadSession::Elapsed() const {
    return FStarted ? SecondsSince(*FStarted) : 0.0;
}

std::optional<double> TLoadSession::LoadedFor(int Core) const {
    const auto since = FLoadedSince.find(Core);
    return since == FLoadedSince.end() ? std::nullopt
                                       : std::optional<double>(SecondsSince(since->second));
}

// The error is the core's whose worker computed it: it lets go of the core. Letting go of the
// last core collects again, which this collection already does.
void TLoadSession::CollectFindings() {
    // The flag stays set while handlers run as well, so one that changes the load cannot begin a
    // collection inside this one.
    if (FCollecting)
        return;
    FCollecting = true;
    for (const TWorkerPool::TWrongResult& found : FPool.TakeWrongResults()) {
        const int core = found.Core;
        FWrong[core] += found.Count;
        const TCpuReading reading = CpuReading(FReading, core);
        const std::optional<double> after = LoadedFor(core);
        // The core may already be released, by hand or by an earlier entry of this same batch; its
        // result is counted and told all the same.
        if (FLoaded.contains(core))
            SetLoaded(core, false);
        TFinding finding =
            Finding(TFinding::TWhat::WrongResult,
                    found.InGolden ? GoldenDissentLine(core, *found.Kind)
                                   : WrongResultMessage(CoreName(core), *found.Kind, found.Part,
                                                        after, reading.Celsius, reading.GHz));
        finding.Core = core;
        finding.Cpu = Processors::CpuOfCore(core);
        finding.Kind = found.Kind;
        finding.AfterSeconds = after;
        Tell(std::move(finding));
    }
    for (const TGoldenReport& report : FPool.TakeGoldenReports())
        Tell(Finding(TFinding::TWhat::Goldens, GoldenLine(report)));
    FCollecting = false;
}

// A low share is only told: it adds to no error count, and the core stays loaded.
void TLoadSession::CollectLowShares() {
    for (const TWorkerPool::TLowShare& low : FPool.TakeLowShares(EnoughSharePercent)) {
        TFinding finding =
            Finding(TFinding::TWhat::LowShare, LowShareMessage(CoreName(low.Core), low.Percent));
        finding.Core = low.Core;
        finding.Cpu = Processors::CpuOfCore(low.Core);
        finding.Percent = low.Percent;
        Tell(std::move(finding));
    }
}

// A record on a loaded core's CPU counts as its error, as a wrong result does; one on another
// CPU is only told.
void TLoadSession::TakeMachineChecks(const std::vector<TMachineCheck>& Found) {
    for (const TMachineCheck& check : Found) {
        // The list is built anew for each record, since an earlier one in the batch may have let
        // its core go.
        const int core = BlamedCore(check.Cpu, std::vector<int>(FLoaded.begin(), FLoaded.end()));
        if (core == 0) {
            TFinding finding =
                Finding(TFinding::TWhat::Stray,
                        StrayMachineCheckMessage(check, QStringLiteral(", which is not loaded")));
            finding.Cpu = check.Cpu;
            Tell(std::move(finding));
            continue;
        }
        // Read before the core is let go, so that the message describes the load under which the
        // record came.
        const TLoadKind& kind = FPool.RunningKind();
        const std::optional<double> after = LoadedFor(core);
        // Counted before anything is told, so a handler that asks for Errors or Failed finds this
        // record included.
        FChecks[core] += check.Count;
        SetLoaded(core, false);
        TFinding finding = Finding(TFinding::TWhat::MachineCheck,
                                   MachineCheckMessage(CoreName(core), check, kind, after));
        finding.Core = core;
        finding.Cpu = check.Cpu;
        finding.Kind = &kind;
        finding.Check = MachineCheckText(check);
        finding.AfterSeconds = after;
        Tell(std::move(finding));
    }
}

// The handler may change the load: it is told last.
void TLoadSession::Tell(const TFinding& Found) {
    // Without a handler the finding is dropped, but the counts behind Failed stand.
    if (OnFinding)
        OnFinding(Found);
}
