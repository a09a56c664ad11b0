// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/LoadSession.h"
#include "load/MachineWatch.h"
#include "load/WorkerPool.h"
#include "load/window/ReadingHistory.h"
#include "platform/ui/Form.h"
#include "stability/window/StabilityHost.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QScrollArea;
class TButton;
class TCheckBox;
class TComboBox;
class TControl;
class TCoreMeter;
class TGroupBox;
class THistoryChart;
class TImage;
class TInternetLabel;
class TLabel;
class TLabeledEdit;
class TVarnCheckBox;
class TVarnSpinEditSplit;
struct TMachineReading;

// The working window: one box per core loads or releases that core's worker.
class TFrmMain : public TForm, public TStabilityHost {
    Q_OBJECT
public:
    explicit TFrmMain(TComponent* AOwner = nullptr);
    ~TFrmMain() override;

    // "1" or "0" per core box, Core16 first: a base-2 number whose lowest bit is core 1.
    QString BuildMask() const;
    void RunThread(quint16 CoreNumber, bool Run) { Pool.RunThread(CoreNumber, Run); }

    // A core whose box, restored as checked, stays unchecked and unloaded, and why for the log.
    struct THeldBackCore {
        int Core = 0;
        QString Why;
    };
    // For the next window made, which loads its restored boxes' cores as it is made: the start
    // knows them before.
    static void HoldBackRestoredCores(std::vector<THeldBackCore> Cores);

    QList<int> CheckedCores() const override;
    // While a stability run drives the pool, the boxes only show its turn: they, "Test all" and
    // the load choice are disabled, the window's own load rests, and the meter's readings and
    // "Stop all tests" go to the run.
    TWorkerPool& Workers() override { return Pool; }
    int ThermalLimit() const override;
    void BeginStabilityRun(TRunLink Link) override;
    void ShowTurn(const std::vector<int>& TurnCores) override;
    // The pool goes back on this window's load kind, and every box to what it was before the
    // run, loading its core again; a run that "Stop all tests" or the thermal stop ended leaves
    // every box released, as they do without a run.
    void EndStabilityRun() override;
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
    TCheckBox* chkBursts;   // the loaded cores in bursts rather than steadily
    TWorkerPool Pool;
    // Readings of the machine for the meter and the thermal limit; made before the meter.
    TMachineWatch Machine;
    QScrollArea* CoreScroller = nullptr; // holds the core group where it is wider than the screen
    // The loaded cores' last ten minutes under the window, which grows for it; hidden at first.
    THistoryChart* Chart = nullptr;
    QAction* actChart = nullptr; // Ctrl+H, also in the context menu
    TReadingHistory History;
    // The boxes' load: what it finds, it tells the window. A stability run watches with its own.
    TLoadSession Session{Pool};
    // A watch on a fixture, looked at every `Interval`; while no box is checked.
    void SetMachineCheckWatchForTesting(TMachineCheckMonitor::TFactory Factory,
                                        std::chrono::milliseconds Interval) {
        Session.SetMachineCheckWatch(std::move(Factory), Interval);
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
    void ShowChart(bool Shown);
    void DrawChart();
    void MakeLoadKindChoice();
    void cmbLoadKindChange(TComponent* Sender);
    void ShowLoadKindHint();
    void SessionFound(const TLoadSession::TFinding& Found);
    void ShowFailure(const TLoadSession::TFinding& Found);
    std::vector<TControl*> LockedByRun() const;
    void btnStartAllClick(TComponent* Sender);
    void btnStopAllClick(TComponent* Sender);
    void btnNewClick(TComponent* Sender);
    void btnTaskMgrClick(TComponent* Sender);

    std::optional<TRunLink> FRunLink;
    std::vector<std::pair<bool, QString>> FBeforeRun; // enabled and hint of each control it locks
    std::vector<bool> FCheckedBeforeRun;              // each core box's
    bool FStoppingAll = false; // while "Stop all tests" or the thermal stop ends the run
};
