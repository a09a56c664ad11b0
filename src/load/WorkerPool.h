// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/CheckedWorker.h"
#include "load/GoldenBook.h"
#include "load/LoadWorker.h"
#include "load/kinds/LoadKind.h"

#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One suspended worker per processor, pinned to it, run and suspended on request.
// All operations belong to the GUI thread.
class TWorkerPool {
public:
    struct TWrongResult {
        int Core;
        const TLoadKind* Kind;
        int Count;
        bool InGolden = false; // computed while agreeing on the goldens, not under load
        std::string Part;      // what the kind says of its last wrong block; empty if nothing
    };
    struct TLowShare {
        int Core;
        double Percent;
    };

    TWorkerPool();
    ~TWorkerPool() { FreeWorkers(); }

    void CreateWorkers(int Count);
    // Refuses a core outside 1..HighestCore with "Wrong CPU core!" through OnRefused; ignores a
    // request for the state the worker is already in, so suspend counts never pile up.
    void RunThread(quint16 CoreNumber, bool Run);
    // How a refused request is told: the window shows an error box; unset, a line on standard
    // error.
    std::function<void(const QString& Text)> OnRefused;
    // 16, as many as a window has boxes on machines up to 16 processors; more where it has more.
    void SetHighestCore(int Value) { FHighestCore = Value; }
    // Stops, waits for and frees every worker, from the highest core down.
    void FreeWorkers();

    // Absent (null) until CreateWorkers and again after FreeWorkers. The list does not own
    // the workers: the pool destroys each itself.
    const std::vector<TMyThread*>* Threads() const { return FThreads.get(); }

    // The kind every worker runs from now on; false, and nothing changes, for a kind this
    // machine cannot run. A checked worker switches from its next block; entering or leaving
    // the spin loop replaces the worker, which keeps its core, its state and what it found.
    // The rotation ("all") runs its kinds one after another, moving on every RotationPeriod by
    // itself unless a stability run moves it with RotateTo.
    bool SetLoadKind(const TLoadKind& Kind);
    const TLoadKind& LoadKind() const { return *FKind; }
    // What the workers compute now: the kind, or the rotation's current kind.
    const TLoadKind& RunningKind() const { return *FRotation[FRotationIndex]; }
    // The kinds in turn; the kind alone when it does not rotate.
    const std::vector<const TLoadKind*>& Rotation() const { return FRotation; }
    void RotateTo(std::size_t Index);
    void SetAutoRotation(bool On);
    static constexpr std::chrono::seconds RotationPeriod{20};
    // The drill, for tests and the command line: corrupts the next block of that core's worker.
    // False where the core runs no checked kind.
    bool DrillWrongResult(int CoreNumber);
    // A loaded core rests (true) or works again (false): a checked worker parks at the end of
    // its block, the spin loop is suspended where it is. A rest ends with the turn's release.
    void SetResting(int CoreNumber, bool Resting);
    // Whether that core's worker is parked in its rest; a spin worker is as soon as asked.
    bool Resting(int CoreNumber) const;
    // The last block that came out wrong on that core, to compute again while its worker is
    // parked; none where it had none or the core runs no checked kind.
    std::optional<TCheckedWorker::TFailedBlock> FailedBlock(int CoreNumber) const;
    // How many of the next `Runs` computations of a failed block on that core come out
    // corrupted: the first after a drill, each after CorruptEveryBlockForTesting.
    int TakeRetestCorruption(int CoreNumber, int Runs);
    // Corrupts every block of that core's worker from now on, and every computation again.
    void CorruptEveryBlockForTesting(int CoreNumber);
    // How many blocks that core's worker has finished, so that whoever ends a turn can let it
    // finish the block it is in; none where the core runs no checked kind.
    // The processor time the core's worker has had so far; none where it has no worker.
    std::optional<std::chrono::nanoseconds> CpuTime(int CoreNumber) const;
    std::optional<std::uint64_t> BlocksDone(int CoreNumber) const;
    // The wrong results found since the last call, each on the core whose worker computed it,
    // or that dissented from the goldens.
    std::vector<TWrongResult> TakeWrongResults();

    // The run seed and the goldens of its fresh seeds. A worker set to run a checked kind asks
    // for the goldens of that kind (of each of the rotation's), agreed on `GoldenCores` (the
    // loaded cores, with `Joining` about to be, unless set).
    TGoldenBook& Goldens() { return FGoldens; }
    void SetGoldenCores(std::vector<int> Cores) { FGoldenCores = std::move(Cores); }
    void RequestGoldens(int Joining = 0);
    bool GoldensReady() const;
    // How the goldens agreed since the last call were found; gathered by TakeWrongResults.
    std::vector<TGoldenReport> TakeGoldenReports() { return std::exchange(FGoldenReports, {}); }
    // Loaded workers that received less than `Percent` of their processor since the last call,
    // once until they get enough again. Meant to be asked every few seconds.
    std::vector<TLowShare> TakeLowShares(double Percent);

private:
    struct TWatch {
        TCheckedWorker::TWrongCounts Seen{};
        std::chrono::nanoseconds Cpu{};
        std::chrono::steady_clock::time_point Since;
        bool Measuring = false;
        bool Warned = false;
    };

    TMyThread* MakeWorker(int Core) const;
    void Collect(size_t Index);
    void CollectGoldens();

    TGoldenBook FGoldens; // outlives the workers that read it
    std::vector<int> FGoldenCores;
    std::vector<TGoldenReport> FGoldenReports;
    std::unique_ptr<std::vector<TMyThread*>> FThreads;
    std::vector<TWatch> FWatches;
    std::vector<TWrongResult> FFound;
    std::set<int> FRestSuspended; // spin workers suspended for a rest
    std::set<int> FRetestDrills;  // cores whose next computation again is corrupted
    std::set<int> FAlwaysWrong;   // cores whose every computation is
    const TLoadKind* FKind = &LoadKinds().front();
    std::vector<const TLoadKind*> FRotation{FKind};
    std::size_t FRotationIndex = 0;
    bool FAutoRotation = true;
    QTimer FRotationTimer;
    int FHighestCore = 16;
};
