#pragma once

#include "load/MachineCheckMonitor.h"
#include "load/WorkerPool.h"
#include "platform/ui/Form.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class TButton;
class TComboBox;
class TControl;
class TCoreMeter;
class TGroupBox;
class TImage;
class TInternetLabel;
class TLabel;
class TLabeledEdit;
class TVarnCheckBox;
class TVarnSpinEditSplit;
struct TMachineReading;

// The working window: one box per core loads or releases that core's worker.
class TFrmMain : public TForm {
    Q_OBJECT
public:
    explicit TFrmMain(TComponent* AOwner = nullptr);
    ~TFrmMain() override;

    // "1" or "0" per core box, Core16 first: a base-2 number whose lowest bit is core 1.
    QString BuildMask() const;
    void RunThread(quint16 CoreNumber, bool Run) { Pool.RunThread(CoreNumber, Run); }

    // The cores whose boxes are checked, ascending.
    QList<int> CheckedCores() const;

    // While a stability run drives the pool, the boxes only show its turn: they, "Test all" and
    // the load choice are disabled, the window's own watch of the workers rests, and the meter's
    // readings and "Stop all tests" go to the run.
    struct TRunLink {
        std::function<void(const TMachineReading& Reading)> Reading;
        std::function<void()> StopAll;
    };
    // Releases every box first, as "Stop all tests" does.
    void BeginStabilityRun(TRunLink Link);
    // Checks the boxes of the turn's cores alone, none for none, without driving the pool.
    void ShowTurn(const std::vector<int>& TurnCores);
    // Every box unchecked without driving the pool; the controls and their hints as they were,
    // and the pool back on this window's load kind.
    void EndStabilityRun();
    bool StabilityRunning() const { return FRunLink.has_value(); }

    TInternetLabel* lblHomePage;
    TGroupBox* grpCores;
    // Core1 to Core16, and on machines with more processors one box for each further one.
    std::vector<TVarnCheckBox*> Cores;
    TLabeledEdit* edtMask;
    TLabel* lblCoresTotal;
    TButton* btnStartAll;
    TButton* btnStopAll;
    TButton* btnNew;
    TButton* btnTaskMgr;
    TImage* Logo;
    TCoreMeter* Meter;
    TVarnSpinEditSplit* spnStopTemperature;
    TLabel* lblLoadKind;
    TComboBox* cmbLoadKind; // every kind this processor family has; those it cannot run, disabled
    TWorkerPool Pool;
    QScrollArea* CoreScroller = nullptr; // holds the core group where it is wider than the screen
    // Watched while a box is checked; a stability run watches with its own.
    std::unique_ptr<TMachineCheckMonitor> MachineChecks;
    // A watch on a fixture, looked at every `Interval`; while no box is checked.
    void SetMachineCheckWatchForTesting(TMachineCheckMonitor::TFactory Factory,
                                        std::chrono::milliseconds Interval) {
        SetMachineCheckWatch(std::move(Factory), Interval);
    }

private:
    void FormCreate(TComponent* Sender);
    void FormCloseQuery(TComponent* Sender, bool& CanClose);
    void FormDestroy(TComponent* Sender);
    void ResumeRestoredCores();
    void ActivateCore(TComponent* Sender);
    void ShowLoadOnMeter();
    void WidenForFurtherColumns(int Columns);
    void MeterRead(const TMachineReading& Reading);
    void MakeLoadKindChoice();
    void cmbLoadKindChange(TComponent* Sender);
    void WatchLoadedCores();
    void ReportWrongResults();
    void ReportWrongResult(const TWorkerPool::TWrongResult& Found);
    void ReportLowShares();
    void SetMachineCheckWatch(TMachineCheckMonitor::TFactory Factory,
                              std::chrono::milliseconds Interval);
    void ReportMachineChecks(const std::vector<TMachineCheck>& Found);
    QString LoadedFor(int Core) const;
    std::vector<TControl*> LockedByRun() const;
    void btnStartAllClick(TComponent* Sender);
    void btnStopAllClick(TComponent* Sender);
    void btnNewClick(TComponent* Sender);
    void btnTaskMgrClick(TComponent* Sender);

    // While cores are loaded: the findings of checked kinds, and whether each core gets its CPU.
    QTimer FFindingsTimer;
    QTimer FShareTimer;
    std::map<int, std::chrono::steady_clock::time_point> FLoadedSince; // by core
    std::map<int, int> FWrongResults;                                  // by core, for the run

    std::optional<TRunLink> FRunLink;
    std::vector<std::pair<bool, QString>> FBeforeRun; // enabled and hint of each control it locks
};
