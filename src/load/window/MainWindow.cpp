// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/MainWindow.h"

#include "app/AppData.h"
#include "common/MessageBoxes.h"
#include "common/ShellExecution.h"
#include "common/SystemFolders.h"
#include "controls/HistoryChart.h"
#include "controls/InternetLabel.h"
#include "controls/VarnCheckBox.h"
#include "controls/VarnSpinEditSplit.h"
#include "load/BlockSeeds.h"
#include "load/FindingText.h"
#include "load/GoldenText.h"
#include "load/ProcessorTopology.h"
#include "load/ReadingText.h"
#include "load/ThermalStop.h"
#include "load/window/CoreMeter.h"
#include "load/window/HomePage.h"
#include "load/window/InstancePlace.h"
#include "load/window/LoadKindChoice.h"
#include "platform/os/Processors.h"
#include "platform/os/Shell.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/Image.h"
#include "platform/ui/LabeledEdit.h"
#include "platform/ui/Screen.h"
#include "settings/FormSettings.h"

#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

constexpr int BoxesPerColumn = 16;
// What the window's frame and the desktop's panels may take of the screen's width.
constexpr int WindowFrameAllowance = 32;
// Machines with more processors get further columns of boxes, this far apart.
constexpr int CoreColumnPitch = 85;
// The right column ends as far from the window's right edge as the core group begins from its
// left one.
constexpr int Margin = 5;
constexpr int RightColumnLeft = 138;
constexpr int RightColumnWidth = 288 - Margin - RightColumnLeft;
constexpr int ChartHeight = 180;
const QString RunningHint = QStringLiteral("A stability test is running");
constexpr int CoreBoxTops[BoxesPerColumn] = {28,  51,  74,  97,  120, 143, 166, 189,
                                             213, 236, 259, 282, 305, 328, 351, 374};

template <typename T> T* Make(TComponent* owner, QWidget* parent, const QString& name) {
    auto* component = new T(owner, parent);
    component->SetName(name);
    return component;
}

TButton* MakeButton(TFrmMain* form, const QString& name, QRect place, const QString& caption,
                    const QString& hint) {
    auto* button = Make<TButton>(form, form, name);
    button->SetBounds(place.x(), place.y(), place.width(), place.height());
    button->SetCaption(caption);
    button->SetHint(hint);
    return button;
}

// The window also lives without the application object (its tests make it so): then no one is
// told.
void Tell(void (TAppData::*Route)(const QString&), const QString& Text) {
    if (AppData != nullptr)
        (AppData->*Route)(Text);
}

} // namespace

// Built as the window's description lays it out, at 96 dpi; Qt scales for denser screens.
TFrmMain::TFrmMain(TComponent* AOwner) : TForm(AOwner) {
    BeginLoading();
    SetName(QStringLiteral("FrmMain"));
    move(835, 204);
    SetCaption(QStringLiteral("Haldrix"));
    SetBorderStyle(bsToolWindow);
    SetClientSize(288, 512);
    SetAlphaBlend(true, 245);
    ScreenSnap = true;
    SnapBuffer = 5;
    Font().SetName(QStringLiteral("Segoe UI"));
    Font().SetHeight(-12);
    OnCreate = [this](TComponent* sender) {
        FormCreate(sender);
    };
    OnCloseQuery = [this](TComponent* sender, bool& canClose) {
        FormCloseQuery(sender, canClose);
    };
    OnDestroy = [this](TComponent* sender) {
        FormDestroy(sender);
    };

    lblHomePage = Make<TInternetLabel>(this, this, "lblHomePage");
    lblHomePage->SetBounds(3, 3, 282, 22);
    lblHomePage->SetCaption(QStringLiteral("More similar tools"));
    lblHomePage->SetAlignment(taCenter, tlCenter);
    lblHomePage->Font().SetName(QStringLiteral("MS Sans Serif"));
    lblHomePage->Font().SetHeight(-11);
    lblHomePage->Font().SetColor(clBlue);
    lblHomePage->Font().SetStyle(StyleBit(fsUnderline));
    lblHomePage->LinkHint = true;
    lblHomePage->SetVisited(false);
    lblHomePage->SetVisitedColor(clPurple);
    lblHomePage->SetNotVisitedColor(clBlue);
    lblHomePage->SetOverColor(clRed);
    lblHomePage->SetCursor(crHandPoint);

    grpCores = Make<TGroupBox>(this, this, "grpCores");
    grpCores->SetBounds(Margin, 29, 110, 397);
    grpCores->SetCaption(QStringLiteral("Test core:"));
    grpCores->SetHint(QStringLiteral("Check a box to test its coresponding core. Uncheck to stop "
                                     "the test for that core."));
    const int boxes = std::max(BoxesPerColumn, GetProcessorCount());
    for (int k = 1; k <= boxes; ++k) {
        auto* box = Make<TVarnCheckBox>(this, grpCores, QStringLiteral("Core%1").arg(k));
        const int column = (k - 1) / BoxesPerColumn;
        const int row = (k - 1) % BoxesPerColumn;
        box->SetBounds((k <= 8 ? 30 : 29) + column * CoreColumnPitch, CoreBoxTops[row], 97, 17);
        box->Tag = k;
        box->SetCaption(QStringLiteral("Core %1").arg(k));
        box->SetTabStop(false);
        box->SetAutoSize(true);
        box->OnClick = [this](TComponent* sender) {
            ActivateCore(sender);
        };
        Cores.push_back(box);
    }
    Pool.SetHighestCore(boxes);

    edtMask = Make<TLabeledEdit>(this, this, "edtMask");
    edtMask->SetBounds(138, 51, 138, 23);
    edtMask->SetText(QStringLiteral("1"));
    edtMask->SetLabelCaption(QStringLiteral("Core(s) to test"));
    edtMask->SetVisible(false);

    lblCoresTotal = Make<TLabel>(this, this, "lblCoresTotal");
    lblCoresTotal->SetBounds(RightColumnLeft, 86, RightColumnWidth, 15);
    lblCoresTotal->SetCaption(QStringLiteral("No. of cores: unknown."));
    lblCoresTotal->SetAlignment(taCenter, tlTop);

    btnStartAll = MakeButton(this, "btnStartAll", {138, 119, 114, 28}, "Test all", {});
    btnStartAll->OnClick = [this](TComponent* sender) {
        btnStartAllClick(sender);
    };
    btnStopAll = MakeButton(this, "btnStopAll", {138, 150, 114, 28}, "Stop all tests", {});
    btnStopAll->OnClick = [this](TComponent* sender) {
        btnStopAllClick(sender);
    };
    // The free room between the test buttons and the instance buttons shows where the load lands.
    Meter = new TCoreMeter(this, Machine);
    Meter->setGeometry(RightColumnLeft, 186, RightColumnWidth, 110);
    Meter->OnReading = [this](const TMachineReading& Reading) {
        MeterRead(Reading);
    };
    Chart = new THistoryChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->hide();
    spnStopTemperature = Make<TVarnSpinEditSplit>(this, this, "spnStopTemperature");
    spnStopTemperature->SetBounds(RightColumnLeft, 304, RightColumnWidth, 26);
    spnStopTemperature->SetCaption1(QStringLiteral("Stop all at"));
    spnStopTemperature->SetCaption2(QStringLiteral("°C"));
    spnStopTemperature->Spin()->SetMinValue(40);
    spnStopTemperature->Spin()->SetMaxValue(110);
    spnStopTemperature->SetValue(95);
    spnStopTemperature->SetEnabled(false); // until a reading shows a sensor

    btnNew = MakeButton(this, "btnNew", {138, 348, 113, 31}, "New instance",
                        "Start an instance of itself");
    btnNew->OnClick = [this](TComponent* sender) {
        btnNewClick(sender);
    };
    btnTaskMgr =
        MakeButton(this, "btnTaskMgr", {138, 382, 113, 31}, "Task Manager", "Run Task Manager");
    btnTaskMgr->OnClick = [this](TComponent* sender) {
        btnTaskMgrClick(sender);
    };

    Logo = Make<TImage>(this, this, "Logo");
    Logo->SetBounds(0, 429, 288, 83);
    // Read past the pixmap cache: a cached copy would stay beside the one that sets its ratio.
    QImage logo(QStringLiteral(":/logo.png"));
    logo.setDevicePixelRatio(2);
    Logo->SetPicture(QPixmap::fromImage(std::move(logo)));
    Logo->Center = true;
    Logo->Stretch = true;
    Logo->SetHint(QStringLiteral("OS supported: Linux"));

    // Made last, so that its key follows every key the window wrote before it had one.
    MakeLoadKindChoice();
    Pool.OnRefused = [](const QString& Text) {
        ShowErrorBox(Text);
    };
    Session.OnFinding = [this](const TLoadSession::TFinding& found) {
        SessionFound(found);
    };

    WidenForFurtherColumns((boxes - 1) / BoxesPerColumn);

    setTabOrder(grpCores, btnStartAll);
    setTabOrder(btnStartAll, btnStopAll);
    setTabOrder(btnStopAll, btnNew);
    setTabOrder(btnNew, edtMask);
    setTabOrder(edtMask, btnTaskMgr);

    auto* showLog = new QAction(QStringLiteral("Show log"), this);
    showLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(showLog, &QAction::triggered, this, [] {
        if (AppData != nullptr)
            AppData->ShowLog(false);
    });
    addAction(showLog);
    auto* stabilityTest = new QAction(QStringLiteral("Stability test"), this);
    stabilityTest->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(stabilityTest, &QAction::triggered, this, [this] {
        if (AppData != nullptr)
            AppData->ShowStabilityTest(*this);
    });
    addAction(stabilityTest);
    actChart = new QAction(QStringLiteral("History chart"), this);
    actChart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    actChart->setCheckable(true);
    connect(actChart, &QAction::toggled, this, [this](bool Shown) { ShowChart(Shown); });
    addAction(actChart);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    FinishLoading();
}

// The core group grows to the right by its further columns and the rest of the window moves
// with it. Where that would not fit the screen, the group scrolls sideways instead.
void TFrmMain::WidenForFurtherColumns(int Columns) {
    if (Columns == 0)
        return;
    const int wanted = Columns * CoreColumnPitch;
    const QRect group = grpCores->geometry();
    const int room = Screen::DesktopSize().width() - ClientWidth() - WindowFrameAllowance;
    const int extra = std::clamp(room, 0, wanted);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != grpCores && child != Logo && child->x() > group.right())
            child->move(child->x() + extra, child->y());
    lblHomePage->SetBounds(lblHomePage->Left(), lblHomePage->Top(), lblHomePage->Width() + extra,
                           lblHomePage->Height());
    int height = ClientHeight();
    if (extra < wanted) {
        CoreScroller = new QScrollArea(this);
        const int bar = CoreScroller->horizontalScrollBar()->sizeHint().height();
        CoreScroller->setGeometry(group.x(), group.y(), group.width() + extra,
                                  group.height() + bar);
        CoreScroller->setFrameShape(QFrame::NoFrame);
        CoreScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grpCores->SetBounds(0, 0, group.width() + wanted, group.height());
        CoreScroller->setWidget(grpCores);
        Logo->move(Logo->x(), Logo->y() + bar);
        height += bar;
    } else {
        grpCores->SetBounds(group.x(), group.y(), group.width() + wanted, group.height());
    }
    Logo->move(Logo->x() + extra / 2, Logo->y());
    SetClientSize(ClientWidth() + extra, height);
}

// The meter goes before the watch it paints from, which as a member would go first.
TFrmMain::~TFrmMain() {
    BeforeDestruction();
    delete Meter;
}

QString TFrmMain::BuildMask() const {
    QString mask;
    for (auto box = Cores.rbegin(); box != Cores.rend(); ++box)
        mask += (*box)->Checked() ? QLatin1Char('1') : QLatin1Char('0');
    return mask;
}

void TFrmMain::FormCreate(TComponent*) {
    // Boxes restored as checked find no pool yet; their cores start below, once it exists.
    if (AppData != nullptr)
        LoadFormSettings(this, false);
    PlaceBesideOpener(*this);
    lblHomePage->SetLink(HomePageAddress());
    const int count = GetProcessorCount();
    if (count > 0)
        lblCoresTotal->SetCaption(QStringLiteral("No. of cores: %1").arg(count));
    else
        ShowWarningBox(QStringLiteral("Cannot get CPU count info!"));
    for (TControl* control : grpCores->Controls())
        if (count < control->Tag)
            control->SetEnabled(false);
    Pool.CreateWorkers(count);
    Tell(&TAppData::LogInfo, QStringLiteral("Haldrix %1 on Linux %2, %3 CPUs")
                                 .arg(TAppData::GetVersionInfo(true), QSysInfo::kernelVersion())
                                 .arg(count));
    ResumeRestoredCores();
}

namespace {

std::vector<TFrmMain::THeldBackCore>& HeldBackCores() {
    static std::vector<TFrmMain::THeldBackCore> cores;
    return cores;
}

} // namespace

void TFrmMain::HoldBackRestoredCores(std::vector<THeldBackCore> Cores) {
    HeldBackCores() = std::move(Cores);
}

// Every enabled box must agree with its worker: a box restored as checked loads its core now,
// but one held back, which is unchecked without a click. A box of a core the machine does not
// have stays as it was, disabled, and loads nothing.
void TFrmMain::ResumeRestoredCores() {
    const std::vector<THeldBackCore> held = std::exchange(HeldBackCores(), {});
    QStringList resumed;
    for (TVarnCheckBox* box : Cores)
        if (box->Enabled() && box->Checked()) {
            const auto hold = std::ranges::find(held, int(box->Tag), &THeldBackCore::Core);
            if (hold != held.end()) {
                box->ClicksDisabled = true;
                box->SetChecked(false);
                box->ClicksDisabled = false;
                edtMask->SetText(BuildMask());
                Tell(&TAppData::LogWarn, hold->Why);
                continue;
            }
            Session.SetLoaded(box->Tag, true);
            resumed << QString::number(box->Tag);
        }
    if (resumed.isEmpty())
        return;
    ShowLoadOnMeter();
    Tell(&TAppData::LogInfo,
         QStringLiteral("Cores resumed from the last run: ") + resumed.join(QStringLiteral(", ")));
}

void TFrmMain::ActivateCore(TComponent* Sender) {
    edtMask->SetText(BuildMask());
    const auto* box = static_cast<TCheckBox*>(Sender);
    Session.SetLoaded(box->Tag, box->Checked());
    ShowLoadOnMeter();
    const int cpu = Processors::CpuOfCore(box->Tag);
    if (cpu < 0)
        return;
    Tell(&TAppData::LogVerb, box->Checked()
                                 ? QStringLiteral("Core %1 loaded on CPU %2").arg(box->Tag).arg(cpu)
                                 : QStringLiteral("Core %1 released").arg(box->Tag));
}

// The stop acts only while cores are loaded, within one meter interval of the limit.
void TFrmMain::MeterRead(const TMachineReading& Reading) {
    History.Add(Reading);
    DrawChart();
    const bool sensor = Reading.Hottest.has_value();
    spnStopTemperature->SetEnabled(sensor);
    spnStopTemperature->SetHint(
        sensor ? QStringLiteral("Every test stops when a processor sensor reaches this temperature")
               : QStringLiteral("This machine tells no processor temperature, so nothing can stop "
                                "the tests when it runs hot"));
    if (FRunLink) {
        // The run may end in its handler, and this link with it; at the limit it stops all tests.
        const auto forward = FRunLink->Reading;
        FStoppingAll = ThermalStopReason(Reading, ThermalLimit()).has_value();
        forward(Reading);
        FStoppingAll = false;
        return;
    }
    Session.SetThermalLimit(spnStopTemperature->Value());
    Session.Observe(Reading);
}

// The window keeps its designed size until the chart is asked for; the chart goes under all.
void TFrmMain::ShowChart(bool Shown) {
    if (Shown == Chart->isVisibleTo(this))
        return;
    const int below = ClientHeight() - (Shown ? 0 : ChartHeight + Margin);
    if (Shown)
        Chart->setGeometry(Margin, below, ClientWidth() - 2 * Margin, ChartHeight);
    Chart->setVisible(Shown);
    SetClientSize(ClientWidth(), below + (Shown ? ChartHeight + Margin : 0));
    DrawChart();
}

// A minimised or unmapped window's chart waits: the reading after it comes back draws it.
void TFrmMain::DrawChart() {
    if (!Chart->isVisible() || windowHandle() == nullptr || !windowHandle()->isExposed())
        return;
    std::vector<std::pair<int, int>> loaded;
    for (const TVarnCheckBox* box : Cores)
        if (box->Checked())
            if (const int cpu = Processors::CpuOfCore(box->Tag); cpu >= 0)
                loaded.emplace_back(box->Tag, cpu);
    Chart->SetData(History.Chart(loaded));
}

void TFrmMain::MakeLoadKindChoice() {
    lblLoadKind = Make<TLabel>(this, this, "lblLoadKind");
    // The kind's caption takes the free room beside the core group too: most show whole.
    const int left = grpCores->Left() + grpCores->Width() + Margin;
    lblLoadKind->SetBounds(left, 32, RightColumnLeft + RightColumnWidth - left, 15);
    lblLoadKind->SetCaption(QStringLiteral("Load:"));
    cmbLoadKind = Make<TComboBox>(this, this, "cmbLoadKind");
    cmbLoadKind->SetBounds(left, 49, RightColumnLeft + RightColumnWidth - left, 24);
    FillLoadKindChoice(*cmbLoadKind);
    ShowLoadKindHint();
    cmbLoadKind->OnChange = [this](TComponent* sender) {
        cmbLoadKindChange(sender);
    };
    // In the free room under the thermal limit.
    chkBursts = Make<TCheckBox>(this, this, "chkBursts");
    chkBursts->SetBounds(RightColumnLeft, 330, RightColumnWidth, 17);
    chkBursts->SetCaption(QStringLiteral("In bursts"));
    chkBursts->SetHint(QStringLiteral("Loaded cores alternate load and rest spans drawn from the "
                                      "seed, through their clock and voltage states"));
    chkBursts->OnClick = [this](TComponent*) {
        Session.SetPattern(chkBursts->Checked() ? TLoadPattern::Bursts : TLoadPattern::Steady,
                           Pool.Goldens().Seed());
        Tell(&TAppData::LogVerb, chkBursts->Checked() ? QStringLiteral("Pattern: bursts")
                                                      : QStringLiteral("Pattern: steady"));
    };
}

// The longest captions are cut in the closed box; its hint holds the whole one.
void TFrmMain::ShowLoadKindHint() {
    cmbLoadKind->SetHint(QStringLiteral("What every loaded core computes: ") +
                         cmbLoadKind->currentText());
}

// A kind the machine cannot run (a restored choice from another machine) falls back to Spin.
void TFrmMain::cmbLoadKindChange(TComponent*) {
    ShowLoadKindHint();
    const int index = cmbLoadKind->ItemIndex();
    const auto kinds = LoadKinds();
    if (index < 0 || size_t(index) >= kinds.size()) {
        cmbLoadKind->SetItemIndex(0);
        return;
    }
    const TLoadKind& kind = kinds[size_t(index)];
    if (!Pool.SetLoadKind(kind)) {
        Tell(&TAppData::LogWarn,
             QStringLiteral("%1 cannot run here: %2. Loading with %3.")
                 .arg(QString::fromUtf8(kind.Caption),
                      ReasonAfterColon(QString::fromStdString(KindSupport(kind).Reason)),
                      QString::fromUtf8(kinds.front().Caption)));
        cmbLoadKind->SetItemIndex(0);
        return;
    }
    Tell(&TAppData::LogVerb, QStringLiteral("Load: ") + QString::fromUtf8(kind.Caption));
    Session.KindChanged();
}

void TFrmMain::SessionFound(const TLoadSession::TFinding& Found) {
    using TWhat = TLoadSession::TFinding::TWhat;
    switch (Found.What) {
    case TWhat::WrongResult:
    case TWhat::MachineCheck:
        Tell(&TAppData::LogError, Found.Message);
        ShowFailure(Found);
        break;
    case TWhat::Stray:
    case TWhat::LowShare:
    case TWhat::MemoryError:
        Tell(&TAppData::LogWarn, Found.Message);
        break;
    case TWhat::Goldens:
        Tell(&TAppData::LogInfo,
             Found.Message + QStringLiteral("; seed ") + BlockSeeds::Text(Pool.Goldens().Seed()));
        break;
    case TWhat::ThermalStop:
        btnStopAllClick(this);
        Tell(&TAppData::LogError, Found.Message);
        break;
    }
}

// The failed core's box turns red, tells the failure in its hint and lets go of the core.
void TFrmMain::ShowFailure(const TLoadSession::TFinding& Found) {
    if (Found.Cpu >= 0)
        Meter->MarkWrongResult(Found.Cpu);
    if (Found.Core < 1 || size_t(Found.Core) > Cores.size())
        return;
    const QString kind = QString::fromUtf8(Found.Kind->Name);
    const QString after = Found.AfterSeconds
                              ? QStringLiteral("%1 s").arg(*Found.AfterSeconds, 0, 'f', 1)
                              : QStringLiteral("n/a");
    const int errors = Session.Errors(Found.Core);
    TVarnCheckBox* box = Cores[size_t(Found.Core - 1)];
    box->Font().SetColor(clRed);
    box->SetHint(Found.What == TLoadSession::TFinding::TWhat::MachineCheck
                     ? QStringLiteral("%1 during %2 after %3; errors in this run: %4")
                           .arg(Found.Check, kind, after)
                           .arg(errors)
                     : QStringLiteral("Wrong result (%1) after %2; wrong results in this run: %3")
                           .arg(kind, after)
                           .arg(errors));
    box->SetChecked(false);
}

void TFrmMain::ShowLoadOnMeter() {
    const std::vector<int> cpus = Processors::CpuIds();
    QSet<int> loaded;
    for (size_t k = 0; k < Cores.size() && k < cpus.size(); ++k)
        if (Cores[k]->Checked())
            loaded.insert(cpus[k]);
    Meter->SetLoadedCpus(loaded);
}

// Boxes that change fire their clicks, so idle cores start in ascending order and busy ones are
// left alone.
void TFrmMain::btnStartAllClick(TComponent*) {
    Tell(&TAppData::LogInfo, QStringLiteral("Test all"));
    const int count = GetProcessorCount();
    for (TControl* control : grpCores->Controls())
        if (control->Tag <= count)
            static_cast<TCheckBox*>(control)->SetChecked(true);
}

void TFrmMain::btnStopAllClick(TComponent*) {
    Tell(&TAppData::LogInfo, QStringLiteral("Stop all tests"));
    if (FRunLink) {
        // The run ends in its handler, and this link with it.
        const auto stop = FRunLink->StopAll;
        FStoppingAll = true;
        stop();
        FStoppingAll = false;
        return;
    }
    for (TControl* control : grpCores->Controls())
        static_cast<TCheckBox*>(control)->SetChecked(false);
}

int TFrmMain::ThermalLimit() const {
    return spnStopTemperature->Value();
}

QList<int> TFrmMain::CheckedCores() const {
    QList<int> cores;
    for (const TVarnCheckBox* box : Cores)
        if (box->Enabled() && box->Checked())
            cores << box->Tag;
    return cores;
}

std::vector<TControl*> TFrmMain::LockedByRun() const {
    std::vector<TControl*> controls(Cores.begin(), Cores.end());
    controls.push_back(btnStartAll);
    controls.push_back(cmbLoadKind);
    controls.push_back(chkBursts);
    return controls;
}

void TFrmMain::BeginStabilityRun(TRunLink Link) {
    FCheckedBeforeRun.clear();
    for (TVarnCheckBox* box : Cores) {
        FCheckedBeforeRun.push_back(box->Checked());
        box->SetChecked(false);
    }
    FBeforeRun.clear();
    for (TControl* control : LockedByRun()) {
        FBeforeRun.emplace_back(control->Enabled(), control->Hint());
        control->SetEnabled(false);
        control->SetHint(RunningHint);
    }
    FRunLink = std::move(Link);
}

void TFrmMain::ShowTurn(const std::vector<int>& TurnCores) {
    for (TVarnCheckBox* box : Cores) {
        box->ClicksDisabled = true;
        box->SetChecked(std::ranges::find(TurnCores, box->Tag) != TurnCores.end());
        box->ClicksDisabled = false;
    }
    edtMask->SetText(BuildMask());
    ShowLoadOnMeter();
}

void TFrmMain::EndStabilityRun() {
    if (!FRunLink)
        return;
    FRunLink.reset();
    ShowTurn({});
    const std::vector<TControl*> controls = LockedByRun();
    for (size_t k = 0; k < controls.size() && k < FBeforeRun.size(); ++k) {
        controls[k]->SetEnabled(FBeforeRun[k].first);
        controls[k]->SetHint(FBeforeRun[k].second);
    }
    FBeforeRun.clear();
    const auto kinds = LoadKinds();
    const int index = cmbLoadKind->ItemIndex();
    if (index >= 0 && size_t(index) < kinds.size())
        Pool.SetLoadKind(kinds[size_t(index)]);
    // The run agreed its goldens on its own cores; this window's load agrees on every core.
    Pool.SetGoldenCores({});
    const std::vector<bool> checked = std::exchange(FCheckedBeforeRun, {});
    if (FStoppingAll)
        return;
    // The boxes that change click, so their cores load again as the user left them. A box of a
    // core the machine does not have comes back checked and loads nothing, as it was restored.
    for (size_t k = 0; k < Cores.size() && k < checked.size(); ++k) {
        if (!checked[k])
            continue;
        TVarnCheckBox* box = Cores[k];
        box->ClicksDisabled = !box->Enabled();
        box->SetChecked(true);
        box->ClicksDisabled = false;
    }
    edtMask->SetText(BuildMask());
}

void TFrmMain::btnNewClick(TComponent*) {
    StartInstanceBeside(*this);
}

void TFrmMain::btnTaskMgrClick(TComponent*) {
    ExecuteShell(GetTaskManager(), QString(), true, SW_SHOWNORMAL);
}

void TFrmMain::FormCloseQuery(TComponent*, bool& CanClose) {
    SetCaption(QStringLiteral("Stopping tests..."));
    CanClose = true;
}

void TFrmMain::FormDestroy(TComponent*) {
    Pool.FreeWorkers();
    if (AppData != nullptr)
        SaveFormSettings(this, false);
}
