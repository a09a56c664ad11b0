#pragma once

#include "load/WorkerPool.h"
#include "platform/ui/Form.h"

#include <vector>

class QScrollArea;
class TButton;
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
    TWorkerPool Pool;
    QScrollArea* CoreScroller = nullptr; // holds the core group where it is wider than the screen

private:
    void FormCreate(TComponent* Sender);
    void FormCloseQuery(TComponent* Sender, bool& CanClose);
    void FormDestroy(TComponent* Sender);
    void ResumeRestoredCores();
    void ActivateCore(TComponent* Sender);
    void ShowLoadOnMeter();
    void WidenForFurtherColumns(int Columns);
    void MeterRead(const TMachineReading& Reading);
    void btnStartAllClick(TComponent* Sender);
    void btnStopAllClick(TComponent* Sender);
    void btnNewClick(TComponent* Sender);
    void btnTaskMgrClick(TComponent* Sender);
};
