// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/StabilityWindow.h"

#include "app/AppData.h"
#include "common/FileDialogs.h"
#include "controls/HistoryChart.h"
#include "controls/VarnSpinEditSplit.h"
#include "load/BlockSeeds.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/ProcessorTopology.h"
#include "load/ReadingText.h"
#include "load/kinds/LoadKind.h"
#include "load/kinds/MemoryBlock.h"
#include "load/window/LoadKindChoice.h"
#include "platform/os/CpuFrequency.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinEdit.h"
#include "settings/FormSettings.h"
#include "stability/ResultLine.h"
#include "stability/RunReport.h"
#include "stability/StabilityRun.h"
#include "stability/window/RunsDialog.h"
#include "stability/window/StabilityHost.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>
#include <limits>

namespace {

// Lets the user choose, start, stop, resume and report a stability run, and shows its course.
// ChosenSettings reads the controls; Begin takes the cores from the host, makes the run and hooks
// its events, which feed the log, table, bar and chart until RunEnded gives the cores back. FRun
// holds the current or last run and FUnfinished one that its journal left open, and ShownRecord
// picks between them. An offer to resume stands until btnResumeClick takes it or DeclineResume
// closes it. ShowRunning has to follow a change of either state, or the buttons go stale.
constexpr int ProgressIntervalMs = 1000;
constexpr int ChartHeight = 170;
const QColor FailedColor(0xd0, 0x20, 0x20);

// The values are the table's column numbers, and ColumnCount, being last, is their count, 5. The
// header labels in the constructor and the cells array in ShowRecord follow this order by
// position, so a new column goes in at the same place in all three.
enum TColumn { colCore, colState, colFirstError, colHottest, colClock, ColumnCount };

template <typename T> T* Make(TComponent* owner, QWidget* parent, const QString& name) {
    auto* component = new T(owner, parent);
    component->SetName(name);
    return component;
}

TButton* MakeButton(TForm* form, const QString& name, const QString& caption, const QString& hint) {
    auto* button = Make<TButton>(form, form, name);
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

// The index is the distance between two pointers, so DefaultCheckedKind has to return an element
// of the very array that LoadKinds gives, not a copy; the fourth element gives 3.
int DefaultKindIndex() {
    return int(&DefaultCheckedKind() - LoadKinds().data());
}

// "2:05" or "1:02:05".
QString DurationText(qint64 Seconds) {
    // Whole divisions split the time: 3725 s gives 1 hour, 62 % 60 = 2 minutes and 5 seconds,
    // while 125 s gives 0, 2 and 5. Minutes are padded to two digits only behind an hour, seconds
    // in either case.
    const qint64 hours = Seconds / 3600;
    const qint64 minutes = Seconds / 60 % 60;
    const qint64 seconds = Seconds % 60;
    const QString rest = QStringLiteral("%1:%2")
                             .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(rest) : rest;
}

// As the table shows it.
QString StateText(const TCoreResult& Core) {
    // Goes before the outcome, which for such a row reads as a wrong result after
    // TTurnVerdict::Outcome and would hide the freeze.
    if (Core.FrozeMachine)
        return QStringLiteral("froze the machine?");
    // There is no default label, so a compiler can warn when a new outcome has no text here.
    switch (Core.Outcome) {
    case TCoreOutcome::Untested:
        return QStringLiteral("waiting");
    case TCoreOutcome::UnderTest:
        return QStringLiteral("under test");
    case TCoreOutcome::Passed:
        return QStringLiteral("passed");
    case TCoreOutcome::WrongResult:
        return QStringLiteral("wrong result");
    case TCoreOutcome::NotEnoughLoad:
        return QStringLiteral("not enough load");
    case TCoreOutcome::Skipped:
        return QStringLiteral("skipped");
    case TCoreOutcome::Unchecked:
        return QStringLiteral("loaded, unchecked");
    case TCoreOutcome::MachineCheck:
        return QStringLiteral("machine check");
    case TCoreOutcome::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

// The seconds take %1 in the longer pattern, so the last arg fills what is left: %2 there, %1 in
// the shorter one. With 12.34 s and round 3 the text begins "after 12.3 s in round 3". The message
// is joined on after that arg, so a percent sign in it is not taken for a place to fill.
QString FirstErrorText(const TCoreResult& Core) {
    if (!Core.FirstError)
        return {};
    const TFirstError& error = *Core.FirstError;
    const QString when =
        error.AfterSeconds
            ? QStringLiteral("after %1 s in round %2").arg(*error.AfterSeconds, 0, 'f', 1)
            : QStringLiteral("in round %1");
    return when.arg(error.Round) + QStringLiteral(": ") + error.Message;
}

// Goes by the outcome, so a core that was short of load and also failed is not listed here: the
// failure ranks higher.
QStringList ShortOfLoad(const TRunRecord& Record) {
    QStringList cores;
    for (const TCoreResult& core : Record.Cores)
        if (core.Outcome == TCoreOutcome::NotEnoughLoad)
            cores << QString::number(core.Core);
    return cores;
}

// Why a turn cannot load a physical core's second thread on this machine; empty where it can.
QString NoSecondThread(const QString& SysfsRoot) {
    const TCpuTopology topology(Processors::CpuIds(), SysfsRoot);
    const auto groups = topology.ByPhysicalCore();
    // One physical core with two usable threads is enough to offer the choice for the whole
    // machine.
    if (std::ranges::any_of(groups, [](const std::vector<int>& cpus) { return cpus.size() > 1; }))
        return {};
    // Where the place of a CPU is unknown, the lack of pairs may come from the kernel and not from
    // the processor, so this reason is tried before the one that blames the hardware.
    if (std::ranges::any_of(topology.Places(), [](const TCpuPlace& place) { return !place.Known; }))
        return QStringLiteral("The kernel does not tell which hardware threads share a physical "
                              "core, so each is loaded as a core of its own");
    return QStringLiteral("Each physical core here has one hardware thread that Haldrix may use");
}

QString RoundsText(int Rounds) {
    return Rounds == 1 ? QStringLiteral("1 round") : QStringLiteral("%1 rounds").arg(Rounds);
}

QString CoreList(const QList<int>& Cores) {
    QStringList numbers;
    for (const int core : Cores)
        numbers << QString::number(core);
    return numbers.join(QStringLiteral(", "));
}

} // namespace

// FNoSecondThread and FNoFrequencySteps are worked out from FSysfsRoot in the initialiser list,
// and members are initialised in the order the class declares them, so FSysfsRoot has to be
// declared before both. Each of the two holds the reason why an option cannot be used and is empty
// where it can; the hints, ShowRunning and ChosenSettings all go by that.
TfrmStability::TfrmStability(TStabilityHost& Main, TLogRoute Log, QString JournalFolder,
                             QString SysfsRoot)
    : TForm(nullptr), FHost(Main), FLog(std::move(Log)), FJournalFolder(std::move(JournalFolder)),
      FSysfsRoot(std::move(SysfsRoot)), FNoSecondThread(NoSecondThread(FSysfsRoot)),
      FNoFrequencySteps(CpuFrequency::Unsettable(Processors::CpuIds(), FSysfsRoot)) {
    BeginLoading();
    SetName(QStringLiteral("frmStability"));
    SetCaption(QStringLiteral("Stability test"));
    // Room for the first error beside the core's name and state, and for the chart below.
    SetClientSize(820, 640);
    move(420, 240);
    // Like the log window, it never keeps the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    OnCreate = [this](TComponent* sender) {
        FormCreate(sender);
    };
    OnCloseQuery = [this](TComponent* sender, bool& canClose) {
        FormCloseQuery(sender, canClose);
    };
    OnDestroy = [this](TComponent* sender) {
        FormDestroy(sender);
    };

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(8, 8, 8, 8);
    auto* choices = new QGridLayout;
    windowLayout->addLayout(choices);

    lblLoadKind = Make<TLabel>(this, this, QStringLiteral("lblLoadKind"));
    lblLoadKind->SetCaption(QStringLiteral("Load:"));
    cmbLoadKind = Make<TComboBox>(this, this, QStringLiteral("cmbLoadKind"));
    cmbLoadKind->SetHint(QStringLiteral("What the core under test computes"));
    FillLoadKindChoice(*cmbLoadKind);
    cmbLoadKind->SetItemIndex(DefaultKindIndex());
    // Hooked up after the first index is set, so the default choice does not pass through the
    // handler.
    cmbLoadKind->OnChange = [this](TComponent* sender) {
        cmbLoadKindChange(sender);
    };
    choices->addWidget(lblLoadKind, 0, 0);
    choices->addWidget(cmbLoadKind, 0, 1);

    lblSeconds = Make<TLabel>(this, this, QStringLiteral("lblSeconds"));
    lblSeconds->SetCaption(QStringLiteral("Seconds per core:"));
    spnSeconds = Make<TSpinEdit>(this, this, QStringLiteral("spnSeconds"));
    // A Qt spin box cuts a value to the range it has at that moment, so the limits go in before
    // the value, here and for the other numbers below.
    spnSeconds->SetMinValue(RunLimits::MinWindowSecondsPerCore);
    spnSeconds->SetMaxValue(RunLimits::MaxSecondsPerCore);
    spnSeconds->SetValue(RunLimits::DefaultSecondsPerCore);
    spnSeconds->SetHint(QStringLiteral("How long each core is loaded in each round"));
    choices->addWidget(lblSeconds, 1, 0);
    choices->addWidget(spnSeconds, 1, 1);

    lblRounds = Make<TLabel>(this, this, QStringLiteral("lblRounds"));
    lblRounds->SetCaption(QStringLiteral("Rounds:"));
    spnRounds = Make<TSpinEdit>(this, this, QStringLiteral("spnRounds"));
    spnRounds->SetMinValue(RunLimits::MinRounds);
    spnRounds->SetMaxValue(RunLimits::MaxRounds);
    spnRounds->SetValue(RunLimits::DefaultRounds);
    spnRounds->SetHint(QStringLiteral("How many times every core takes its turn"));
    choices->addWidget(lblRounds, 2, 0);
    choices->addWidget(spnRounds, 2, 1);

    lblIdle = Make<TLabel>(this, this, QStringLiteral("lblIdle"));
    lblIdle->SetCaption(QStringLiteral("Idle between cores:"));
    spnIdle = Make<TSpinEdit>(this, this, QStringLiteral("spnIdle"));
    spnIdle->SetMinValue(0);
    spnIdle->SetMaxValue(RunLimits::MaxIdleSeconds);
    spnIdle->setSuffix(QStringLiteral(" s"));
    spnIdle->SetValue(0);
    spnIdle->SetHint(QStringLiteral("Seconds every core stays parked after each turn; a machine "
                                    "that stops then is blamed on no core"));
    choices->addWidget(lblIdle, 3, 0);
    choices->addWidget(spnIdle, 3, 1);

    chkBothThreads = Make<TCheckBox>(this, this, QStringLiteral("chkBothThreads"));
    chkBothThreads->SetCaption(QStringLiteral("Load both hardware threads of a core"));
    chkBothThreads->SetHint(FNoSecondThread.isEmpty()
                                ? QStringLiteral("A turn loads every thread of a physical core, "
                                                 "each checked on its own")
                                : FNoSecondThread);
    choices->addWidget(chkBothThreads, 4, 0, 1, 2);

    lblPattern = Make<TLabel>(this, this, QStringLiteral("lblPattern"));
    lblPattern->SetCaption(QStringLiteral("Load pattern:"));
    cmbPattern = Make<TComboBox>(this, this, QStringLiteral("cmbPattern"));
    // ChosenSettings casts the item's index to TLoadPattern and ShowSettings casts the value back,
    // so the items have to stand in the order of that enumeration. An item put in between would
    // make the window run another pattern than it names.
    cmbPattern->addItems(
        {QStringLiteral("Steady"), QStringLiteral("Bursts"), QStringLiteral("Hops")});
    cmbPattern->SetItemIndex(0);
    cmbPattern->SetHint(QStringLiteral("Bursts alternate load and rest spans drawn from the run's "
                                       "seed, through the core's clock and voltage states; hops "
                                       "move the load from core to core over every pair of them"));
    choices->addWidget(lblPattern, 5, 0);
    choices->addWidget(cmbPattern, 5, 1);

    lblRetests = Make<TLabel>(this, this, QStringLiteral("lblRetests"));
    lblRetests->SetCaption(QStringLiteral("Retests after a wrong result:"));
    spnRetests = Make<TSpinEdit>(this, this, QStringLiteral("spnRetests"));
    spnRetests->SetMinValue(0);
    spnRetests->SetMaxValue(RunLimits::MaxRetests);
    spnRetests->SetValue(RunLimits::DefaultRetests);
    spnRetests->SetHint(QStringLiteral("How many times a wrong block is computed again on its "
                                       "core, before once on another core"));
    choices->addWidget(lblRetests, 6, 0);
    choices->addWidget(spnRetests, 6, 1);

    lblOrder = Make<TLabel>(this, this, QStringLiteral("lblOrder"));
    lblOrder->SetCaption(QStringLiteral("Order:"));
    cmbOrder = Make<TComboBox>(this, this, QStringLiteral("cmbOrder"));
    // The index is the TTurnOrder value, and Random has to stay the last, as ChosenSettings clamps
    // to it.
    cmbOrder->addItems(
        {QStringLiteral("Ascending"), QStringLiteral("Spread"), QStringLiteral("Random")});
    cmbOrder->SetItemIndex(0);
    cmbOrder->SetHint(QStringLiteral("Spread goes from one last-level cache to the next; random "
                                     "shuffles each round from the run's seed"));
    choices->addWidget(lblOrder, 7, 0);
    choices->addWidget(cmbOrder, 7, 1);

    chkAllAtOnce = Make<TCheckBox>(this, this, QStringLiteral("chkAllAtOnce"));
    chkAllAtOnce->SetCaption(QStringLiteral("All at once"));
    chkAllAtOnce->SetHint(QStringLiteral("Each round loads every core together for one turn's "
                                         "seconds, each checked on its own"));
    choices->addWidget(chkAllAtOnce, 8, 0, 1, 2);

    chkVaryFrequency = Make<TCheckBox>(this, this, QStringLiteral("chkVaryFrequency"));
    chkVaryFrequency->SetCaption(QStringLiteral("Step through frequency limits"));
    chkVaryFrequency->SetHint(FNoFrequencySteps.isEmpty()
                                  ? QStringLiteral("Each turn steps its cores through their "
                                                   "highest, lowest and between frequency "
                                                   "limits, and puts them back after")
                                  : FNoFrequencySteps);
    chkVaryFrequency->SetEnabled(FNoFrequencySteps.isEmpty());
    choices->addWidget(chkVaryFrequency, 9, 0, 1, 2);

    lblBackground = Make<TLabel>(this, this, QStringLiteral("lblBackground"));
    lblBackground->SetCaption(QStringLiteral("Other cores:"));
    cmbBackground = Make<TComboBox>(this, this, QStringLiteral("cmbBackground"));
    // The index is the TBackgroundLoad value, with Full as the upper end of the clamp in
    // ChosenSettings.
    cmbBackground->addItems({QStringLiteral("None"), QStringLiteral("Light"),
                             QStringLiteral("Bursts"), QStringLiteral("Full")});
    cmbBackground->SetItemIndex(0);
    cmbBackground->SetHint(QStringLiteral("What the run's other cores compute while a core is "
                                          "under test; what they find is their own"));
    choices->addWidget(lblBackground, 10, 0);
    choices->addWidget(cmbBackground, 10, 1);

    lblMemory = Make<TLabel>(this, this, QStringLiteral("lblMemory"));
    lblMemory->SetCaption(QStringLiteral("Memory buffer:"));
    cmbMemory = Make<TComboBox>(this, this, QStringLiteral("cmbMemory"));
    // Here the text counts and not the index: ChosenSettings parses the item's words, so items may
    // be added in any place as long as MemoryBlock::ParseSize can read them.
    cmbMemory->addItems({QStringLiteral("Default"), QStringLiteral("256M"), QStringLiteral("512M"),
                         QStringLiteral("1G"), QStringLiteral("2G"), QStringLiteral("4G"),
                         QStringLiteral("8G")});
    cmbMemory->SetItemIndex(0);
    cmbMemory->SetHint(QStringLiteral("What the memory kind loads and checks; its default is the "
                                      "smaller of 1G and a quarter of the memory available"));
    choices->addWidget(lblMemory, 11, 0);
    choices->addWidget(cmbMemory, 11, 1);

    rgpCores = Make<TRadioGroup>(this, this, QStringLiteral("rgpCores"));
    rgpCores->setTitle(QStringLiteral("Cores to test"));
    // ChosenSettings tests for index 1 alone, so any other index, even none chosen, means all
    // cores. The same holds for rgpOnError below, where only index 1 stops the run.
    rgpCores->SetItems(
        {QStringLiteral("All cores"), QStringLiteral("The cores checked in the main window")});
    rgpCores->SetItemIndex(0);
    choices->addWidget(rgpCores, 0, 2, 2, 1);

    rgpOnError = Make<TRadioGroup>(this, this, QStringLiteral("rgpOnError"));
    rgpOnError->setTitle(QStringLiteral("On a wrong result"));
    rgpOnError->SetItems(
        {QStringLiteral("Go on with the next core"), QStringLiteral("Stop the run")});
    rgpOnError->SetItemIndex(0);
    choices->addWidget(rgpOnError, 2, 2, 5, 1);
    choices->setColumnStretch(1, 1);
    choices->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    windowLayout->addLayout(buttons);
    btnStart = MakeButton(this, QStringLiteral("btnStart"), QStringLiteral("Start"),
                          QStringLiteral("Load one core at a time and check what it computes"));
    btnStart->OnClick = [this](TComponent* sender) {
        btnStartClick(sender);
    };
    btnStop = MakeButton(this, QStringLiteral("btnStop"), QStringLiteral("Stop"),
                         QStringLiteral("End the run now"));
    btnStop->OnClick = [this](TComponent* sender) {
        btnStopClick(sender);
    };
    btnResume = MakeButton(this, QStringLiteral("btnResume"), QStringLiteral("Resume"), {});
    btnResume->OnClick = [this](TComponent* sender) {
        btnResumeClick(sender);
    };
    btnSaveReport =
        MakeButton(this, QStringLiteral("btnSaveReport"), QStringLiteral("Save report…"),
                   QStringLiteral("Save the run as JSON, CSV or an HTML page with charts"));
    btnSaveReport->OnClick = [this](TComponent* sender) {
        btnSaveReportClick(sender);
    };
    btnRuns = MakeButton(this, QStringLiteral("btnRuns"), QStringLiteral("Runs…"),
                         QStringLiteral("The runs kept and their cores, worst first"));
    // Each click makes a new dialog, which reads the journals afresh. It does not block this
    // window, and it deletes itself on closing, or closed dialogs would gather as children until
    // this window goes.
    btnRuns->OnClick = [this](TComponent*) {
        auto* runs = new TRunsDialog(this, FJournalFolder);
        runs->setAttribute(Qt::WA_DeleteOnClose);
        runs->show();
    };
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnResume);
    buttons->addStretch(1);
    buttons->addWidget(btnRuns);
    buttons->addWidget(btnSaveReport);

    prgRun = new QProgressBar(this);
    prgRun->setObjectName(QStringLiteral("prgRun"));
    // The range must not be 0 to 0, which Qt draws as a bar that is busy without end.
    prgRun->setRange(0, 1);
    prgRun->setValue(0);
    prgRun->setFormat(QString());
    windowLayout->addWidget(prgRun);

    tblCores = new QTableWidget(0, ColumnCount, this);
    tblCores->setObjectName(QStringLiteral("tblCores"));
    tblCores->setHorizontalHeaderLabels({QStringLiteral("Core"), QStringLiteral("State"),
                                         QStringLiteral("First error"), QStringLiteral("Hottest"),
                                         QStringLiteral("Highest clock")});
    tblCores->verticalHeader()->setVisible(false);
    // This column takes the width the others leave, as its text is by far the longest.
    tblCores->horizontalHeader()->setSectionResizeMode(colFirstError, QHeaderView::Stretch);
    tblCores->horizontalHeader()->resizeSection(colCore, 210);
    tblCores->horizontalHeader()->resizeSection(colState, 170);
    tblCores->horizontalHeader()->resizeSection(colHottest, 80);
    tblCores->setWordWrap(false);
    tblCores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCores->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCores->setSelectionMode(QAbstractItemView::SingleSelection);
    actCopyLine = new QAction(QStringLiteral("Copy line"), tblCores);
    actCopyLine->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus, so it does not take the copy
    // key from the other controls. The context menu below is built from the same action.
    actCopyLine->setShortcutContext(Qt::WidgetShortcut);
    connect(actCopyLine, &QAction::triggered, this, [this] { CopyLine(); });
    tblCores->addAction(actCopyLine);
    tblCores->setContextMenuPolicy(Qt::ActionsContextMenu);
    windowLayout->addWidget(tblCores, 1);
    chtRun = new THistoryChart(this);
    chtRun->setObjectName(QStringLiteral("chtRun"));
    chtRun->setMinimumHeight(ChartHeight);
    windowLayout->addWidget(chtRun);

    FProgressTimer.setInterval(ProgressIntervalMs);
    // Keeps the time left and the table moving between the run's events. Begin starts the timer
    // only for a run that is going and RunEnded stops it first of all, so FRun can be used here
    // without a test.
    connect(&FProgressTimer, &QTimer::timeout, this, [this] {
        ShowRecord(FRun->Record());
        ShowProgress();
    });

    // Has to come after the last control is made, since it sets the state of nearly all of them.
    // With no run and no offer yet, it leaves Start enabled and Stop, Resume and the report out of
    // reach.
    ShowRunning(false);
    FinishLoading();
}

// The members are destroyed as soon as this body ends, before the base class's destructor runs.
// FormDestroy needs FRun, FUnfinished and the controls, so the teardown has to begin here.
TfrmStability::~TfrmStability() {
    BeforeDestruction();
}

// Both threads chosen on a machine that had them come back as one thread where there is no
// second one.
void TfrmStability::FormCreate(TComponent*) {
    if (AppData != nullptr)
        LoadFormSettings(this, false);
    // Comes after the settings are loaded, which could tick the box again.
    if (!FNoSecondThread.isEmpty())
        chkBothThreads->SetChecked(false);
}

// Closing the window counts as declining an offered run. It is never refused and does not stop a
// run that is under way; FormDestroy does that.
void TfrmStability::FormCloseQuery(TComponent*, bool& CanClose) {
    DeclineResume();
    CanClose = true;
}

// The main window outlives this one: its boxes go back to the user before it saves them.
void TfrmStability::FormDestroy(TComponent*) {
    // The run is stopped before the host gets its boxes back, so that it no longer drives the
    // workers when the host loads them again.
    if (FRun != nullptr && FRun->Running())
        FRun->Stop();
    // Called whether or not a run was going, and also after RunEnded has called it, so the host
    // has to accept the call with nothing to undo.
    FHost.EndStabilityRun();
    DeclineResume();
    if (AppData != nullptr)
        SaveFormSettings(this, false);
}

// A kind restored from another machine that this one cannot run falls back to the default.
void TfrmStability::cmbLoadKindChange(TComponent*) {
    const auto kinds = LoadKinds();
    const int index = cmbLoadKind->ItemIndex();
    // The range is tested first, as only a valid index may reach kinds. A box with no choice has
    // index -1 and gets the default as well.
    if (index < 0 || size_t(index) >= kinds.size() || !KindSupport(kinds[size_t(index)]).Supported)
        cmbLoadKind->SetItemIndex(DefaultKindIndex());
}

std::optional<TRunSettings> TfrmStability::ChosenSettings() {
    const auto kinds = LoadKinds();
    // No choice, index -1, becomes the first kind. The list of kinds must not be empty, or the
    // upper end of the clamp would lie below its lower end.
    const int index = std::clamp(cmbLoadKind->ItemIndex(), 0, int(kinds.size()) - 1);
    TRunSettings settings;
    settings.KindKey = QString::fromUtf8(kinds[size_t(index)].Key);
    settings.KindCaption = QString::fromUtf8(kinds[size_t(index)].Caption);
    settings.SecondsPerCore = std::clamp(spnSeconds->Value(), RunLimits::MinWindowSecondsPerCore,
                                         RunLimits::MaxSecondsPerCore);
    settings.Rounds = std::clamp(spnRounds->Value(), RunLimits::MinRounds, RunLimits::MaxRounds);
    settings.StopOnError = rgpOnError->ItemIndex() == 1;
    settings.IdleSeconds = std::clamp(spnIdle->Value(), 0, RunLimits::MaxIdleSeconds);
    // Two threads need both the tick and a machine that has them. The second test holds even if
    // the tick was set by some other way than the user's click.
    settings.ThreadsPerCore = chkBothThreads->Checked() && FNoSecondThread.isEmpty() ? 2 : 1;
    settings.Pattern =
        TLoadPattern(std::clamp(cmbPattern->ItemIndex(), 0, int(TLoadPattern::Hops)));
    settings.Background =
        TBackgroundLoad(std::clamp(cmbBackground->ItemIndex(), 0, int(TBackgroundLoad::Full)));
    settings.Retests = std::clamp(spnRetests->Value(), 0, RunLimits::MaxRetests);
    settings.Order = TTurnOrder(std::clamp(cmbOrder->ItemIndex(), 0, int(TTurnOrder::Random)));
    settings.AllAtOnce = chkAllAtOnce->Checked();
    // FormCreate clears only the box for both threads, so a tick restored here on a machine
    // without settable limits is still set; the reason text keeps it from reaching the run.
    settings.VaryFrequency = chkVaryFrequency->Checked() && FNoFrequencySteps.isEmpty();
    settings.MemoryBytes = MemoryBlock::ParseSize(cmbMemory->currentText());
    if (rgpCores->ItemIndex() == 1) {
        settings.Cores = FHost.CheckedCores();
    } else {
        // Cores are numbered from 1, so the count itself is the last of them: 8 processors give 1
        // to 8. That leaves 0 free to mean no core in FTurnCore and FStopCore.
        for (int core = 1; core <= GetProcessorCount(); ++core)
            settings.Cores << core;
    }
    // Happens when the main window's cores are chosen and none is checked there. The reason is
    // logged here, so a caller that gets nothing back has only to give up.
    if (settings.Cores.isEmpty()) {
        FLog(lvErrors, QStringLiteral("The stability test cannot start: no core is checked in "
                                      "the main window"));
        return std::nullopt;
    }
    return settings;
}

void TfrmStability::ShowSettings(const TRunSettings& Settings) {
    const auto kinds = LoadKinds();
    // A key that matches no kind leaves the box as it was. Otherwise the pointer's distance from
    // the start of the list is the index, as in DefaultKindIndex.
    if (const TLoadKind* kind = FindLoadKind(Settings.KindKey.toStdString()))
        cmbLoadKind->SetItemIndex(int(kind - kinds.data()));
    spnSeconds->SetValue(Settings.SecondsPerCore);
    spnRounds->SetValue(Settings.Rounds);
    rgpOnError->SetItemIndex(Settings.StopOnError ? 1 : 0);
    spnIdle->SetValue(Settings.IdleSeconds);
    chkBothThreads->SetChecked(Settings.ThreadsPerCore == 2 && FNoSecondThread.isEmpty());
    cmbPattern->SetItemIndex(int(Settings.Pattern));
    cmbBackground->SetItemIndex(int(Settings.Background));
    spnRetests->SetValue(Settings.Retests);
    cmbOrder->SetItemIndex(int(Settings.Order));
    chkAllAtOnce->SetChecked(Settings.AllAtOnce);
    chkVaryFrequency->SetChecked(Settings.VaryFrequency && FNoFrequencySteps.isEmpty());
    // A size that a journal kept and the list lacks joins the list, so the window shows it.
    const QString memory = Settings.MemoryBytes ? MemoryBlock::SizeText(*Settings.MemoryBytes)
                                                : QStringLiteral("Default");
    // The list starts with seven items, so a first added size gets index 7. Shown again later, it
    // is found and not added twice.
    if (cmbMemory->findText(memory) < 0)
        cmbMemory->addItem(memory);
    cmbMemory->SetItemIndex(cmbMemory->findText(memory));
}

void TfrmStability::btnStartClick(TComponent*) {
    const std::optional<TRunSettings> settings = ChosenSettings();
    if (!settings)
        return;
    // Only after the settings are known to be good: a start that fails for want of a checked core
    // leaves the offered run open.
    DeclineResume();
    // The run is handed over as a function, so that Begin can make it after the host has released
    // its boxes and inside the try that puts them back on failure.
    Begin([this, settings] {
        return std::make_unique<TStabilityRun>(FHost.Workers(), *settings, FJournalFolder,
                                               FSysfsRoot);
    });
}

void TfrmStability::btnStopClick(TComponent*) {
    // The host's "Stop all tests" comes here too, and may do so when no run is going.
    if (FRun != nullptr && FRun->Running())
        FRun->Stop();
}

void TfrmStability::btnResumeClick(TComponent*) {
    if (!FResumeOffered)
        return;
    // Withdrawn before Begin, so that the ShowRunning calls inside it hide the Resume button.
    FResumeOffered = false;
    // The run takes its settings from the unfinished record and not from the controls, so changes
    // made there since the offer have no effect on it. It works on a copy, and FUnfinished is
    // still whole if Begin fails.
    if (!Begin([this] { return std::make_unique<TStabilityRun>(FHost.Workers(), *FUnfinished); }))
        FResumeOffered = true; // still there to accept or decline
    // Begin set the buttons while the offer was withdrawn; after a failure the Resume button has
    // to come back.
    ShowRunning(FRun != nullptr && FRun->Running());
}

// The main window lets go of its cores before the run takes the pool.
bool TfrmStability::Begin(const std::function<std::unique_ptr<TStabilityRun>()>& MakeRun) {
    // A mark left from the run before would show a core of the new table as stopped; 0 matches
    // none.
    FStopCore = FTurnCore = 0;
    // Both functions reach the run through FRun when they are called, not when they are made, so
    // they can be handed over before the run exists. The thermal limit is read again with each
    // reading, so a change in the main window acts on a run under way, and it is set before the
    // reading that is judged.
    FHost.BeginStabilityRun({[this](const TMachineReading& Reading) {
                                 FRun->SetThermalLimit(FHost.ThermalLimit());
                                 FRun->Observe(Reading);
                             },
                             [this] {
                                 btnStopClick(this);
                             }});
    try {
        FRun = MakeRun();
        if (FTestTurn)
            FRun->SetTurnLengthForTesting(*FTestTurn);
        // All handlers are set before Start, so that nothing the run reports from its first moment
        // on is lost.
        FRun->OnGoldens = [this](const TGoldenReport& Report) {
            FLog(lvInfos, QStringLiteral("Stability test: ") + GoldenLine(Report));
        };
        FRun->OnTurn = [this](int Core, int Round) {
            // Kept for RunEnded, which has to know the core whose turn a stop with a reason fell
            // into.
            FTurnCore = Core;
            // Shows the turn's whole set of cores, since a turn can load more than the one core it
            // is named after.
            FHost.ShowTurn(FRun->TurnCores());
            FLog(lvVerbose,
                 QStringLiteral("Stability test: core %1, round %2").arg(Core).arg(Round));
            ShowRecord(FRun->Record());
            ShowProgress();
        };
        FRun->OnWrongResult = [this](int, const QString& Message) {
            FLog(lvErrors, QStringLiteral("Stability test: ") + Message);
            ShowRecord(FRun->Record());
        };
        FRun->OnResult = [this](const TCoreResult& Core) {
            FLog(lvInfos, QStringLiteral("Stability test: ") + ResultLine(Core));
        };
        FRun->OnIdle = [this](int Core, int Seconds) {
            FLog(lvVerbose, QStringLiteral("Stability test: idle for %1 s after core %2")
                                .arg(Seconds)
                                .arg(Core));
            ShowRecord(FRun->Record());
        };
        FRun->OnRetest = [this](int, const QString& Message) {
            FLog(lvErrors, QStringLiteral("Stability test: ") + Message);
            ShowRecord(FRun->Record());
        };
        FRun->OnWarning = [this](const QString& Message) {
            FLog(lvWarnings, QStringLiteral("Stability test: ") + Message);
        };
        FRun->OnNotEnoughLoad = [this](int Core, double Percent) {
            FLog(lvWarnings, QStringLiteral("Stability test: ") +
                                 LowShareMessage(QStringLiteral("Core %1").arg(Core), Percent));
            ShowRecord(FRun->Record());
        };
        FRun->OnEnd = [this](const TRunRecord& Record) {
            RunEnded(Record);
        };
        // A resumed run's chart begins with what its journal told before.
        FChart = TRunChart();
        // What the journal holds by now is read here, and what is written later comes through
        // OnJournalLine. Reading has to come before the handler is set and the run starts, so that
        // each line enters the chart once.
        if (!FRun->JournalPath().isEmpty())
            FChart.Read(FRun->JournalPath());
        FRun->OnJournalLine = [this](const QByteArray& Line) {
            FChart.Add(Line);
            // A journal line is the only thing that redraws the chart during a run; the timer
            // refreshes just the table and the bar.
            DrawChart(true);
        };
        FRun->Start();
    } catch (const Exception& Failure) {
        // Reached when either making or starting the run throws. The run goes first, so that it is
        // off the workers before the host loads its own cores again.
        FRun.reset();
        FHost.EndStabilityRun();
        FLog(lvErrors, QStringLiteral("The stability test cannot start: ") +
                           ReasonAfterColon(Failure.Message()));
        ShowRunning(false);
        return false;
    }
    // Taken from the run and not from the controls, as a resumed run brings settings of its own.
    const TRunSettings& settings = FRun->Record().Settings;
    // The last four texts go in with a single arg call, which fills their places in one pass, so a
    // "%1" within the journal's path is left as it is.
    FLog(lvInfos, QStringLiteral("Stability test: %1, %2 s per core, %3, cores %4; "
                                 "seed %5; journal %6")
                      .arg(settings.KindCaption)
                      .arg(settings.SecondsPerCore)
                      .arg(RoundsText(settings.Rounds), CoreList(settings.Cores),
                           BlockSeeds::Text(FRun->Record().Seed), FRun->JournalPath()));
    // Asks the run instead of assuming that it is going: one that ended within Start has been
    // through RunEnded already.
    ShowRunning(FRun->Running());
    ShowRecord(FRun->Record());
    ShowProgress();
    // Started for an ended run, the timer would tick on, as RunEnded has had its only chance to
    // stop it.
    if (FRun->Running())
        FProgressTimer.start();
    return true;
}

void TfrmStability::RunEnded(const TRunRecord& Record) {
    FProgressTimer.stop();
    const QString& reason = FRun->StopReason();
    // A reason is there when the run was stopped by something other than the user's wish, as the
    // log texts below show. The core is marked before ShowRecord, which writes the reason into its
    // row.
    if (!reason.isEmpty())
        FStopCore = FTurnCore;
    FHost.EndStabilityRun();
    // The report button depends on the record's outcome, so the run has to have set that before it
    // calls OnEnd.
    ShowRunning(false);
    ShowRecord(Record);
    ShowProgress();
    // No longer live: the chart now ends at the journal's last line and not at the present time.
    DrawChart(false);
    QStringList failed;
    // CoreFailed sees only the outcome, so a suspected freeze is asked for by itself.
    for (const TCoreResult& core : Record.Cores)
        if (CoreFailed(core.Outcome) || core.FrozeMachine)
            failed << QString::number(core.Core);
    // After more than one round each core's standing over them all is told again, together.
    if (Record.Settings.Rounds > 1)
        for (const TCoreResult& core : Record.Cores)
            FLog(lvInfos, QStringLiteral("Stability test: ") + ResultLine(core));
    switch (Record.Outcome) {
    case TRunOutcome::Passed:
        FLog(lvImportant, QStringLiteral("Stability test passed"));
        break;
    case TRunOutcome::Unchecked:
        FLog(lvImportant, QStringLiteral("Stability test unchecked: ") +
                              UncheckedNote(*FindLoadKind(Record.Settings.KindKey.toStdString())));
        break;
    case TRunOutcome::Failed:
        FLog(lvWarnings, QStringLiteral("Stability test failed on core(s) ") +
                             failed.join(QStringLiteral(", ")));
        break;
    case TRunOutcome::Incomplete:
        FLog(lvWarnings, QStringLiteral("Stability test incomplete: not enough load on core(s) ") +
                             ShortOfLoad(Record).join(QStringLiteral(", ")));
        break;
    default:
        // What is left is a run that was stopped: an empty reason is logged as plain information,
        // any other as an error together with its text.
        if (reason.isEmpty())
            FLog(lvInfos, QStringLiteral("Stability test stopped"));
        else
            FLog(lvErrors, QStringLiteral("Stability test stopped: ") + reason);
        break;
    }
}

void TfrmStability::OfferResume(TUnfinishedRun Unfinished) {
    // An offer must not replace a run that is going, whose record and chart are on show.
    if (FRun != nullptr && FRun->Running())
        return;
    // With the last run gone, ShownRecord turns to the unfinished one and ShowProgress shows an
    // empty bar.
    FRun.reset();
    FUnfinished = std::move(Unfinished);
    FResumeOffered = true;
    FChart = TRunChart();
    FChart.Read(FUnfinished->Path);
    DrawChart(false);
    // The controls show what the run was started with. ShowSettings leaves out options this
    // machine cannot do, but the record that a resume works from keeps them.
    ShowSettings(FUnfinished->Record.Settings);
    ShowRecord(FUnfinished->Record);
    // Without a place to go on from, the offer is closed at once. The table and chart still show
    // the run, since DeclineResume keeps FUnfinished.
    if (const auto at = FUnfinished->ResumeAt)
        btnResume->SetHint(QStringLiteral("Go on from core %1, round %2, with the results so far")
                               .arg(at->Core)
                               .arg(at->Round));
    else
        DeclineResume(); // its last turn was its final one: there is nothing to go on with
    ShowRunning(false);
    ShowProgress();
}

// The journal ends as interrupted, so that the next start does not ask again.
void TfrmStability::DeclineResume() {
    if (!FResumeOffered)
        return;
    // Cleared before the journal is written, so an error there does not leave the offer open and
    // is not met again on the next call.
    FResumeOffered = false;
    try {
        // An error is logged and goes no further: declining is also part of closing the window and
        // of starting another run, and neither may fail over it.
        DeclineUnfinishedRun(*FUnfinished);
    } catch (const Exception& Failure) {
        FLog(lvErrors, Failure.Message());
    }
    ShowRunning(FRun != nullptr && FRun->Running());
}

void TfrmStability::ShowRunning(bool Running) {
    for (TControl* control : std::initializer_list<TControl*>{
             cmbLoadKind, spnSeconds, spnRounds, spnIdle, cmbPattern, spnRetests, cmbOrder,
             chkAllAtOnce, cmbBackground, cmbMemory, rgpCores, rgpOnError, btnStart})
        control->SetEnabled(!Running);
    // These two boxes depend on the machine as well as on the run, so they cannot join the list
    // above, which would enable them after a run wherever they are.
    chkBothThreads->SetEnabled(!Running && FNoSecondThread.isEmpty());
    chkVaryFrequency->SetEnabled(!Running && FNoFrequencySteps.isEmpty());
    btnStop->SetEnabled(Running);
    btnResume->SetVisible(FResumeOffered);
    btnResume->SetEnabled(FResumeOffered && !Running);
    const TRunRecord* record = ShownRecord();
    // A report needs a record whose run is over. While one is going its rows still change.
    btnSaveReport->SetEnabled(!Running && record != nullptr &&
                              record->Outcome != TRunOutcome::Running);
}

void TfrmStability::DrawChart(bool Live) {
    // While the run is live the chart reaches up to the present, and an open turn grows with it;
    // otherwise it ends at the last line.
    chtRun->SetData(FChart.Data(Live ? std::optional(QDateTime::currentDateTime()) : std::nullopt));
}

// A run made in this window goes before an unfinished one, even after it has ended. FUnfinished
// outlives a declined offer, so its report can still be saved. The pointer holds only until FRun
// or FUnfinished is replaced.
const TRunRecord* TfrmStability::ShownRecord() const {
    if (FRun != nullptr)
        return &FRun->Record();
    return FUnfinished ? &FUnfinished->Record : nullptr;
}

void TfrmStability::ShowRecord(const TRunRecord& Record) {
    // Rows that remain keep their items, so the refresh each second does not lose the user's
    // selection.
    tblCores->setRowCount(int(Record.Cores.size()));
    for (int row = 0; row < int(Record.Cores.size()); ++row) {
        const TCoreResult& core = Record.Cores[size_t(row)];
        QString state = StateText(core);
        if (core.Retest)
            state += QStringLiteral("; ") + RetestText(*core.Retest);
        if (core.Core == FStopCore) {
            // The run keeps the reason as the core's first error where it had none before.
            const QString& reason = FRun->StopReason();
            // A core with no fault of its own reads just "stopped", which also avoids "stopped;
            // stopped". One that had failed keeps its state, as in "wrong result; stopped".
            const bool passedSoFar =
                core.Outcome == TCoreOutcome::Passed || core.Outcome == TCoreOutcome::Stopped;
            state = passedSoFar ? QStringLiteral("stopped") : state + QStringLiteral("; stopped");
            // The reason is added only beside an error of the core's own. Where the reason is
            // itself the first error, that column already tells it.
            if (core.FirstError && core.FirstError->Message != reason)
                state += QStringLiteral(": ") + reason;
        }
        const QString cells[ColumnCount] = {CoreName(core), state, FirstErrorText(core),
                                            DegreesText(core.MaxCelsius), ClockText(core.MaxGHz)};
        const bool bad = core.FrozeMachine || CoreFailed(core.Outcome);
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = tblCores->item(row, column);
            // Items are made on a row's first showing and reused after that; the table owns them.
            if (item == nullptr) {
                item = new QTableWidgetItem;
                tblCores->setItem(row, column, item);
            }
            item->setText(cells[column]);
            // The column cuts a long first error; the whole text is the row's hint.
            item->setToolTip(cells[colFirstError]);
            // The empty brush gives a reused item its normal colour back, so red from an earlier
            // run does not stay on a good row.
            item->setForeground(bad ? QBrush(Qt::red) : QBrush());
        }
    }
}

// A failed run's bar reads as failed at a glance; every other keeps the style's colour.
void TfrmStability::ShowProgress() {
    const bool failed = FRun != nullptr && FRun->Record().Outcome == TRunOutcome::Failed;
    // Starts from the window's own palette each time, so the red of a failed run is gone as soon
    // as another outcome is shown.
    QPalette palette = this->palette();
    if (failed)
        palette.setColor(QPalette::Highlight, FailedColor);
    prgRun->setPalette(palette);
    if (FRun == nullptr) {
        prgRun->setRange(0, 1);
        prgRun->setValue(0);
        prgRun->setFormat(QString());
        return;
    }
    const TRunSettings& settings = FRun->Record().Settings;
    // Together, all cores take the time of one turn. With 8 cores, 2 rounds and 60 s, turn by turn
    // makes 8 * 2 * 60 = 960 s and all at once 120 s.
    const qint64 turns = settings.AllAtOnce ? 1 : qint64(settings.Cores.size());
    // The 64-bit count of turns comes first, so the whole product is worked out in 64 bits. The
    // lower limit of 1 keeps the range from becoming 0 to 0.
    const qint64 total = std::max<qint64>(1, turns * settings.Rounds * settings.SecondsPerCore);
    // The time left is cut to the total, so the bar's value cannot fall below 0: of 960 s with 100
    // left it shows 860. A run that is over has nothing left and fills the bar, whatever its
    // outcome.
    const qint64 left = FRun->Running() ? std::min<qint64>(total, FRun->TimeLeft().count()) : 0;
    // The bar counts in int, so a total beyond that is cut to the largest one, and the value below
    // is held to the same end.
    prgRun->setRange(0, int(std::min<qint64>(total, std::numeric_limits<int>::max())));
    prgRun->setValue(int(std::min<qint64>(total - left, prgRun->maximum())));
    prgRun->setFormat(FRun->Running() ? DurationText(left) + QStringLiteral(" left")
                                      : OutcomeWord(FRun->Record().Outcome));
}

void TfrmStability::CopyLine() {
    const int row = tblCores->currentRow();
    // There is no current row before the user has chosen one; the clipboard then stays as it was.
    if (row < 0)
        return;
    QStringList cells;
    for (int column = 0; column < ColumnCount; ++column) {
        const QTableWidgetItem* item = tblCores->item(row, column);
        // A missing item still gives an empty cell, so the columns stay in place when the tabs are
        // pasted into a spreadsheet. The copied text is whole, even where the column cuts it on
        // the screen.
        cells << (item != nullptr ? item->text() : QString());
    }
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
}

// The report takes its format from the extension the user gives it.
void TfrmStability::btnSaveReportClick(TComponent*) {
    // The button is enabled only for a record, but the click tests for one again before using it.
    const TRunRecord* record = ShownRecord();
    if (record == nullptr)
        return;
    QString path = QStringLiteral("haldrix-stability-%1.json")
                       .arg(record->Started.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The path goes in as the proposed name, made from the run's start, and holds the user's
    // choice afterwards. Cancelling the dialog writes nothing.
    if (!PromptFileDialog(path, true,
                          QStringLiteral("JSON report|*.json|CSV report|*.csv|HTML page with "
                                         "charts|*.html"),
                          QStringLiteral("json"), QStringLiteral("Save report"), QString()))
        return;
    // The journal has to belong to the same run as the record, so the choice is made as in
    // ShownRecord. A record was found, so without FRun it came from FUnfinished, which is
    // therefore set.
    WriteRunReport(*record, path, FRun != nullptr ? FRun->JournalPath() : FUnfinished->Path);
    FLog(lvInfos, QStringLiteral("Stability report saved: ") + path);
}
