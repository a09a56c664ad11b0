// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/WorkerPool.h"

#include "load/ProcessorTopology.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Keeps one worker thread per core, loads and releases cores by resuming and suspending them, and
// gathers what the workers find wrong. CreateWorkers fills FThreads and FWatches side by side, so
// index k in both stands for core k + 1. SetLoadKind and RotateTo decide which kind the workers
// compute, and RequestGoldens asks for the goldens of that rotation. Wrong counts pass through
// Collect into FFound, joined by the cores that dissent on goldens, until TakeWrongResults empties
// it. A worker must be stopped, then collected, then deleted, or its last findings are lost.
TCheckedWorker* Checked(TMyThread* Worker) {
    return dynamic_cast<TCheckedWorker*>(Worker);
}

// Lets the worker finish the block it is in, so that its findings are complete.
void StopWorker(TMyThread* Worker) {
    Worker->CoreNumber.store(-1, std::memory_order_relaxed);
    // The request comes before Wake and Resume, so that a resting or suspended worker meets it as
    // soon as it runs again; without those two calls, WaitFor could wait for a thread that never
    // moves.
    Worker->Terminate();
    if (TCheckedWorker* checked = Checked(Worker))
        checked->Wake();
    Worker->Resume();
    Worker->WaitFor();
}

// What the kinds that no worker runs any more made for their blocks; a kind's Release waits for
// a block that is still in it.
void ReleaseKinds(const std::vector<const TLoadKind*>& Left,
                  const std::vector<const TLoadKind*>& Running) {
    // A kind in both lists is kept, as when a rotation gives way to one of its own kinds. Callers
    // switch or stop the workers first, so no new block starts in a kind released here.
    for (const TLoadKind* kind : Left)
        if (kind->Release != nullptr && std::ranges::find(Running, kind) == Running.end())
            kind->Release();
}

} // namespace

TWorkerPool::TWorkerPool() {
    FRotationTimer.setInterval(RotationPeriod);
    QObject::connect(&FRotationTimer, &QTimer::timeout, [this] { RotateTo(FRotationIndex + 1); });
}

TMyThread* TWorkerPool::MakeWorker(int Core) const {
    const TLoadKind& kind = RunningKind();
    TMyThread* worker = kind.Checked() ? new TCheckedWorker(kind, FGoldens) : new TMyThread;
    worker->CoreNumber.store(Core, std::memory_order_relaxed);
    // A refused pin leaves the worker unpinned; it still loads some core.
    Processors::SetThreadAffinityMask(worker->Handle(), CoreNumber2CoreMask(Core));
    // Named as the user counts cores, so top -H and htop show where each worker sits.
    pthread_setname_np(worker->Handle(),
                       QStringLiteral("core %1").arg(Core).toLatin1().constData());
    return worker;
}

void TWorkerPool::CreateWorkers(int Count) {
    // Old workers are stopped and their findings gathered before new ones are made for the same
    // cores.
    FreeWorkers();
    FThreads = std::make_unique<std::vector<TMyThread*>>();
    for (int k = 1; k <= Count; ++k)
        FThreads->push_back(MakeWorker(k));
    // A negative Count makes no workers in the loop above, but cast straight to size_t it would
    // ask for a huge number of watches.
    FWatches.assign(size_t(std::max(Count, 0)), TWatch{});
}

void TWorkerPool::RunThread(quint16 CoreNumber, bool Run) {
    if (CoreNumber == 0 || CoreNumber > FHighestCore) {
        const QString text = QStringLiteral("Wrong CPU core!");
        if (OnRefused)
            OnRefused(text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    // A valid core without workers is ignored silently; only a wrong number is reported.
    if (!FThreads)
        return;
    for (size_t k = 0; k < FThreads->size(); ++k) {
        TMyThread* worker = (*FThreads)[k];
        if (worker->CoreNumber.load(std::memory_order_relaxed) != CoreNumber)
            continue;
        // Asking for the state a worker is already in changes nothing, so a core that is already
        // loaded keeps its running measurement.
        if (Run && worker->Suspended()) {
            // A core loaded again is measured, and warned of, anew.
            FWatches[k].Measuring = FWatches[k].Warned = false;
            // The joining worker is still suspended here, so its core is passed along; otherwise
            // RequestGoldens would skip it.
            RequestGoldens(int(k) + 1);
            worker->Resume();
        } else if (!Run && !worker->Suspended()) {
            worker->Suspend();
        }
        return;
    }
}

void TWorkerPool::FreeWorkers() {
    if (!FThreads)
        return;
    // Going from the back leaves the index of each remaining worker unchanged, and Collect derives
    // the core number from that index.
    while (!FThreads->empty()) {
        StopWorker(FThreads->back());
        Collect(FThreads->size() - 1);
        delete FThreads->back();
        FThreads->pop_back();
    }
    FThreads.reset();
    FWatches.clear();
    ReleaseKinds(FRotation, {});
}

bool TWorkerPool::SetLoadKind(const TLoadKind& Kind) {
    // Refused before anything changes, so an unsupported kind leaves the current load as it is.
    if (!KindSupport(Kind).Supported)
        return false;
    std::vector<const TLoadKind*> rotation =
        Kind.Rotates() ? RotationKinds() : std::vector<const TLoadKind*>{&Kind};
    // Compared while the old rotation is still in place. Spin and checked workers are different
    // classes, so only a change between the two needs new threads.
    const bool replace = rotation.front()->Checked() != RunningKind().Checked();
    FKind = &Kind;
    // The old rotation is kept until the end, where its kinds are released once the workers have
    // been moved off them.
    const std::vector<const TLoadKind*> left = std::exchange(FRotation, std::move(rotation));
    FRotationIndex = 0;
    SetAutoRotation(FAutoRotation);
    if (!FThreads)
        return true;
    // With every worker suspended no goldens are requested yet; RunThread does it when a core is
    // loaded.
    if (std::ranges::any_of(*FThreads, [](const TMyThread* w) { return !w->Suspended(); }))
        RequestGoldens();
    for (size_t k = 0; k < FThreads->size(); ++k) {
        TMyThread*& worker = (*FThreads)[k];
        if (!replace) {
            // Spin to spin leaves the worker as it is.
            if (TCheckedWorker* checked = Checked(worker))
                checked->SetKind(RunningKind());
            continue;
        }
        // The new worker waits, pinned, until the old one has let go of the core.
        const bool running = !worker->Suspended();
        TMyThread* successor = MakeWorker(worker->CoreNumber.load(std::memory_order_relaxed));
        StopWorker(worker);
        // The last block is finished by now, so its result is in the counts. The watch is reset
        // only afterwards, because Collect compares with what was already seen of the old worker.
        Collect(k);
        delete worker;
        worker = successor;
        FWatches[k] = TWatch{};
        if (running)
            worker->Resume();
    }
    ReleaseKinds(left, FRotation);
    return true;
}

// Every kind of the rotation is checked, so moving on never replaces a worker.
void TWorkerPool::RotateTo(std::size_t Index) {
    // Wraps round: with three kinds, moving on from index 2 asks for 3 and lands on 0.
    FRotationIndex = Index % FRotation.size();
    if (!FThreads)
        return;
    for (TMyThread* worker : *FThreads)
        if (TCheckedWorker* checked = Checked(worker))
            checked->SetKind(RunningKind());
}

void TWorkerPool::SetAutoRotation(bool On) {
    FAutoRotation = On;
    // Starting a running timer restarts it, so a newly chosen rotation gives its first kind a full
    // period.
    if (On && FKind->Rotates())
        FRotationTimer.start();
    else
        FRotationTimer.stop();
}

bool TWorkerPool::DrillWrongResult(int CoreNumber) {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return false;
    TCheckedWorker* worker = Checked((*FThreads)[size_t(CoreNumber - 1)]);
    if (worker == nullptr)
        return false;
    worker->CorruptNextBlock();
    // Left for TakeRetestCorruption, which hands the drill out once.
    FRetestDrills.insert(CoreNumber);
    return true;
}

std::optional<TCheckedWorker::TFailedBlock> TWorkerPool::FailedBlock(int CoreNumber) const {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return std::nullopt;
    const auto* worker = dynamic_cast<const TCheckedWorker*>((*FThreads)[size_t(CoreNumber - 1)]);
    return worker == nullptr ? std::nullopt : worker->LastFailedBlock();
}

int TWorkerPool::TakeRetestCorruption(int CoreNumber, int Runs) {
    if (FAlwaysWrong.contains(CoreNumber))
        return Runs;
    // With Runs at 3, a drilled core gets 1 on the first call and 0 on the next, since erase uses
    // the drill up. A core in FAlwaysWrong gets 3 each time.
    return FRetestDrills.erase(CoreNumber) > 0 ? std::min(Runs, 1) : 0;
}

void TWorkerPool::CorruptEveryBlockForTesting(int CoreNumber) {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return;
    if (TCheckedWorker* worker = Checked((*FThreads)[size_t(CoreNumber - 1)])) {
        worker->CorruptEveryBlockForTesting();
        FAlwaysWrong.insert(CoreNumber);
    }
}

void TWorkerPool::SetResting(int CoreNumber, bool Resting) {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return;
    TMyThread* worker = (*FThreads)[size_t(CoreNumber - 1)];
    if (TCheckedWorker* checked = Checked(worker)) {
        if (Resting)
            checked->RequestRest();
        else
            checked->Wake();
    } else if (Resting && !worker->Suspended()) {
        worker->Suspend();
        // Marks this suspension as a rest, so that ending the rest does not resume a worker that
        // was already suspended when the rest was asked for.
        FRestSuspended.insert(CoreNumber);
    } else if (!Resting && FRestSuspended.erase(CoreNumber) > 0) {
        worker->Resume();
    }
}

bool TWorkerPool::Resting(int CoreNumber) const {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return false;
    const TMyThread* worker = (*FThreads)[size_t(CoreNumber - 1)];
    if (const auto* checked = dynamic_cast<const TCheckedWorker*>(worker))
        return checked->Resting();
    return FRestSuspended.contains(CoreNumber);
}

std::optional<std::chrono::nanoseconds> TWorkerPool::CpuTime(int CoreNumber) const {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return std::nullopt;
    return (*FThreads)[size_t(CoreNumber - 1)]->CpuTime();
}

std::optional<std::uint64_t> TWorkerPool::BlocksDone(int CoreNumber) const {
    if (!FThreads || CoreNumber < 1 || size_t(CoreNumber) > FThreads->size())
        return std::nullopt;
    const TCheckedWorker* worker = Checked((*FThreads)[size_t(CoreNumber - 1)]);
    if (worker == nullptr)
        return std::nullopt;
    return worker->BlocksDone();
}

// A worker about to go hands in what it found, so that it is still reported on its core.
void TWorkerPool::Collect(size_t Index) {
    const TCheckedWorker* worker = Checked((*FThreads)[Index]);
    if (worker == nullptr)
        return;
    const TCheckedWorker::TWrongCounts counts = worker->WrongCounts();
    TCheckedWorker::TWrongCounts& seen = FWatches[Index].Seen;
    const std::optional<TCheckedWorker::TFailedBlock> last = worker->LastFailedBlock();
    for (const TLoadKind& kind : LoadKinds()) {
        const auto slot = size_t(kind.Id);
        // With 5 counted and 3 seen, 2 are reported; storing 5 as seen below keeps the next call
        // from reporting them again.
        if (counts[slot] != seen[slot]) {
            std::string part;
            // Only the latest failed block is at hand, so the description stays empty when that
            // block was of another kind.
            if (kind.Describe != nullptr && last && last->Kind == &kind)
                part = kind.Describe(last->Seed, last->Fault);
            FFound.push_back(
                {int(Index) + 1, &kind, int(counts[slot] - seen[slot]), false, std::move(part)});
        }
        seen[slot] = counts[slot];
    }
}

// Only cores that were chosen compute the goldens: the loaded ones, in order, with the one
// joining them; one alone has the kind's reference as its second opinion.
void TWorkerPool::RequestGoldens(int Joining) {
    std::vector<int> cores = FGoldenCores;
    // Cores listed in FGoldenCores take precedence; the loaded ones are gathered only when that
    // list is empty.
    if (cores.empty() && FThreads)
        for (size_t k = 0; k < FThreads->size(); ++k)
            if (!(*FThreads)[k]->Suspended() || int(k) + 1 == Joining)
                cores.push_back(int(k) + 1);
    for (const TLoadKind* kind : FRotation)
        FGoldens.Request(*kind, cores);
}

bool TWorkerPool::GoldensReady() const {
    return std::ranges::all_of(FRotation, [this](const TLoadKind* kind) {
        // A kind that is not checked needs no goldens and counts as ready.
        return !kind->Checked() || FGoldens.Ready(kind->Id);
    });
}

void TWorkerPool::CollectGoldens() {
    for (TGoldenReport& report : FGoldens.Collect()) {
        // Each dissenting core becomes one wrong result, with the flag set that Collect leaves
        // false.
        for (const int core : report.Dissenters)
            FFound.push_back({core, report.Kind, 1, true, {}});
        // Moved only after the loop, which still reads the report.
        FGoldenReports.push_back(std::move(report));
    }
}

std::vector<TWorkerPool::TWrongResult> TWorkerPool::TakeWrongResults() {
    CollectGoldens();
    if (FThreads)
        for (size_t k = 0; k < FThreads->size(); ++k)
            Collect(k);
    // Hands over the list and leaves an empty one, so findings from workers already deleted are
    // included and nothing is returned twice.
    return std::exchange(FFound, {});
}

std::vector<TWorkerPool::TLowShare> TWorkerPool::TakeLowShares(double Percent) {
    std::vector<TLowShare> low;
    if (!FThreads)
        return low;
    const auto now = std::chrono::steady_clock::now();
    for (size_t k = 0; k < FThreads->size(); ++k) {
        const TMyThread* worker = (*FThreads)[k];
        TWatch& watch = FWatches[k];
        if (worker->Suspended()) {
            // Suspension ends the measurement; otherwise the idle time would pull down the first
            // share after the core is loaded again.
            watch.Measuring = watch.Warned = false;
            continue;
        }
        const std::chrono::nanoseconds cpu = worker->CpuTime();
        // The first look at a loaded core only sets the baseline, and the time check keeps the
        // division below from a zero span.
        if (watch.Measuring && now > watch.Since) {
            // 400 ms of CPU time gained over 1 s gives a share of 40.
            const double share = 100.0 * double((cpu - watch.Cpu).count()) /
                                 double(std::chrono::nanoseconds(now - watch.Since).count());
            if (share < Percent && !watch.Warned)
                low.push_back({int(k) + 1, share});
            // With Percent at 50, shares of 40, 45, 60 and 40 report the first and the last: a
            // core is named again only after it has recovered.
            watch.Warned = share < Percent;
        }
        // Moving the baseline on every call makes each share cover just the time since the
        // previous look, not since the core was loaded.
        watch.Cpu = cpu;
        watch.Since = now;
        watch.Measuring = true;
    }
    return low;
}
