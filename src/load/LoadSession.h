// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/EdacMonitor.h"
#include "load/MachineCheckMonitor.h"
#include "load/MachineReading.h"
#include "load/PatternDriver.h"
#include "load/WorkerPool.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

// A plain load: the cores loaded and since when, what their workers find, whether each gets its
// CPU, the machine checks on their CPUs, the thermal limit and the pattern they load in. Each
// finding is blamed on its core here and worded once; the main window and --load only present
// what it tells. A core that fails is let go before it is told. Nothing of it wakes while no
// core is loaded.
class TLoadSession : public QObject {
    Q_OBJECT
public:
    struct TFinding {
        enum class TWhat {
            WrongResult,  // the core's worker computed it, under load or agreeing on goldens
            MachineCheck, // a record on the loaded core's CPU: its error too
            Stray,        // a record on a CPU that no loaded core stands on
            LowShare,     // another program took the core's CPU
            Goldens,      // the goldens of a kind were agreed on
            ThermalStop,  // a sensor reached the limit: every core is let go
            MemoryError,  // the memory's EDAC counters rose: no core is to blame
        };
        TWhat What = TWhat::WrongResult;
        int Core = 0; // 0 where no core is to blame
        int Cpu = -1;
        const TLoadKind* Kind = nullptr;
        QString Message;                    // the line for the log or the terminal
        QString Check;                      // a machine check, as MachineCheckText tells it
        std::optional<double> AfterSeconds; // how long the core had been loaded
        double Percent = 0;                 // of its CPU, for a low share
        bool Uncorrected = false;           // a memory error's kind
        long long Count = 0;                // a memory error's rise since the last look
        bool Fails() const { return What == TWhat::WrongResult || What == TWhat::MachineCheck; }
    };

    // The memory's EDAC counters are read under `SysfsRoot`.
    explicit TLoadSession(TWorkerPool& Pool, QString SysfsRoot = QStringLiteral("/sys"));
    ~TLoadSession() override;

    // Runs or parks the core's worker; a core loaded again counts its time anew.
    void SetLoaded(int Core, bool Loaded);
    const std::set<int>& Loaded() const { return FLoaded; }
    // Steady unless bursts are asked for, drawn from `Seed`.
    void SetPattern(TLoadPattern Pattern, std::uint64_t Seed);
    // The pool switched kinds: a kind that checks nothing has no findings to collect.
    void KindChanged();
    // The machine's newest reading: temperatures and clocks for the lines, and the thermal stop.
    void Observe(const TMachineReading& Reading);
    const TMachineReading& Reading() const { return FReading; }
    void SetThermalLimit(std::optional<int> Celsius) { FThermalLimit = Celsius; }
    // Collects what is still to be told, then lets every core go: the end of a load.
    void Finish();

    std::map<int, int> WrongResults() const { return FWrong; }   // by core
    std::map<int, int> MachineChecks() const { return FChecks; } // by core
    int Errors(int Core) const;
    long long UncorrectedMemoryErrors() const { return FUncorrectedMemoryErrors; }
    // An uncorrected memory error fails the load too, though it fails no core.
    bool Failed() const {
        return !FWrong.empty() || !FChecks.empty() || FUncorrectedMemoryErrors > 0;
    }
    bool Failed(int Core) const { return FWrong.contains(Core) || FChecks.contains(Core); }
    // Since the session first loaded a core.
    double Elapsed() const;

    // A watch on a fixture, looked at every `Interval`; while no core is loaded.
    void SetMachineCheckWatch(TMachineCheckMonitor::TFactory Factory,
                              std::chrono::milliseconds Interval);
    const TMachineCheckMonitor& MachineCheckWatch() const { return *FMachineChecks; }

    std::function<void(const TFinding& Found)> OnFinding;

private:
    void Watch();
    void CollectFindings();
    void CollectLowShares();
    void TakeMachineChecks(const std::vector<TMachineCheck>& Found);
    void Tell(const TFinding& Found);
    std::optional<double> LoadedFor(int Core) const;

    TWorkerPool& FPool;
    std::set<int> FLoaded;
    std::map<int, std::chrono::steady_clock::time_point> FLoadedSince;
    std::optional<std::chrono::steady_clock::time_point> FStarted;
    std::map<int, int> FWrong;
    std::map<int, int> FChecks;
    long long FUncorrectedMemoryErrors = 0;
    std::unique_ptr<TMachineCheckMonitor> FMachineChecks;
    TEdacMonitor FMemoryErrors;
    TMachineReading FReading;
    std::optional<int> FThermalLimit;
    std::unique_ptr<TPatternDriver> FPattern;
    QTimer FFindingsTimer;
    QTimer FShareTimer;
    bool FCollecting = false;
};
