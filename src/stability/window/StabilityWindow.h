// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/LogVerb.h"
#include "platform/ui/Form.h"
#include "stability/RunJournal.h"
#include "stability/RunRecord.h"
#include "stability/window/RunChart.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QProgressBar;
class QTableWidget;
class TButton;
class TCheckBox;
class TComboBox;
class THistoryChart;
class TStabilityHost;
class TLabel;
class TRadioGroup;
class TSpinEdit;
class TStabilityRun;

// The face of a stability test in the window: what to run, Start and Stop, the time left, and
// one row per core with its standing. The main window's boxes show the turn while it runs.
class TfrmStability : public TForm {
    Q_OBJECT
public:
    using TLogRoute = std::function<void(TLogVerb Level, const QString& Msg)>;

    // The runs drive `Main`'s pool and write their journals into `JournalFolder`; which threads
    // share a physical core is read from `SysfsRoot`.
    TfrmStability(TStabilityHost& Main, TLogRoute Log, QString JournalFolder = RunsFolder(),
                  QString SysfsRoot = QStringLiteral("/sys"));
    ~TfrmStability() override;

    // Shows a run that ended unexpectedly, the core it froze on marked, and offers to go on
    // from its next core. Starting another run or closing the window declines: the journal
    // then ends as interrupted and the offer is not made again.
    void OfferResume(TUnfinishedRun Unfinished);
    // The run under way or the last one; null before the first.
    const TStabilityRun* Run() const { return FRun.get(); }
    // Every run from now on has turns of this length, so that tests stay short.
    void SetTurnLengthForTesting(std::chrono::milliseconds Length) { FTestTurn = Length; }

    TLabel* lblLoadKind;
    TComboBox* cmbLoadKind;
    TLabel* lblSeconds;
    TSpinEdit* spnSeconds;
    TLabel* lblRounds;
    TSpinEdit* spnRounds;
    TRadioGroup* rgpCores;   // all cores, or those checked in the main window
    TRadioGroup* rgpOnError; // go on with the next core, or stop the run
    TLabel* lblIdle;
    TSpinEdit* spnIdle;        // seconds every core stays parked after each turn
    TCheckBox* chkBothThreads; // disabled where no physical core has a second thread to load
    TLabel* lblPattern;
    TComboBox* cmbPattern; // steady, bursts or hops, in TLoadPattern's order
    TLabel* lblRetests;
    TSpinEdit* spnRetests; // how many times a wrong block runs again on its core
    TLabel* lblOrder;
    TComboBox* cmbOrder; // ascending, spread or random, in TTurnOrder's order
    TCheckBox* chkAllAtOnce;
    TCheckBox* chkVaryFrequency; // disabled where the kernel lets no frequency limit be set
    TLabel* lblBackground;
    TComboBox* cmbBackground; // none, light, bursts or full, in TBackgroundLoad's order
    TLabel* lblMemory;
    TComboBox* cmbMemory; // the memory kind's buffer: its default, then sizes as --memory takes
    TButton* btnStart;
    TButton* btnStop;
    TButton* btnResume;
    TButton* btnSaveReport;
    TButton* btnRuns; // the runs kept and their cores ranked (TRunsDialog)
    QProgressBar* prgRun;
    QTableWidget* tblCores;
    THistoryChart* chtRun; // the whole run per core, its turns and findings marked
    QAction* actCopyLine;

private:
    void FormCreate(TComponent* Sender);
    void FormCloseQuery(TComponent* Sender, bool& CanClose);
    void FormDestroy(TComponent* Sender);
    void cmbLoadKindChange(TComponent* Sender);
    void btnStartClick(TComponent* Sender);
    void btnStopClick(TComponent* Sender);
    void btnResumeClick(TComponent* Sender);
    void btnSaveReportClick(TComponent* Sender);
    void CopyLine();

    std::optional<TRunSettings> ChosenSettings();
    void ShowSettings(const TRunSettings& Settings);
    // False when the run could not be made or started; the log tells why.
    bool Begin(const std::function<std::unique_ptr<TStabilityRun>()>& MakeRun);
    void RunEnded(const TRunRecord& Record);
    void DeclineResume();
    void ShowRunning(bool Running);
    void ShowRecord(const TRunRecord& Record);
    void ShowProgress();
    const TRunRecord* ShownRecord() const;

    void DrawChart(bool Live);

    TStabilityHost& FHost;
    TLogRoute FLog;
    QString FJournalFolder;
    QString FSysfsRoot;
    QString FNoSecondThread; // why a turn cannot load a second thread here; empty where it can
    // Why no CPU's frequency limit can be stepped; empty where it can.
    QString FNoFrequencySteps;
    std::unique_ptr<TStabilityRun> FRun;
    std::optional<TUnfinishedRun> FUnfinished; // shown until the next run
    bool FResumeOffered = false;
    std::optional<std::chrono::milliseconds> FTestTurn;
    int FTurnCore = 0;
    int FStopCore = 0; // the core under test when the run was stopped for a reason
    QTimer FProgressTimer;
    TRunChart FChart; // of the run shown
};
