// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/StabilityWindow.h"

#include "controls/HistoryChart.h"
#include "controls/VarnCheckBox.h"
#include "load/ProcessorTopology.h"
#include "load/kinds/LoadKind.h"
#include "load/window/CoreMeter.h"
#include "load/window/MainWindow.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/IniFile.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/LabeledEdit.h"
#include "platform/ui/OpenDialog.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/SpinEdit.h"
#include "stability/StabilityRun.h"
#include "support/DialogRecorder.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"
#include "support/PlainProcessor.h"
#include "support/TheAppData.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Every wait is for what must come: its bound is for a run that hangs, far above what the goldens
// and a first turn take on one CPU that other tests share.
template <typename Predicate> bool WaitUntil(Predicate Done, int Milliseconds = 30000) {
    // The waiting thread turns the event loop itself, in passes of at most 5 ms, so timers and
    // queued signals that drive a run are delivered between two looks at the condition. A plain
    // sleep here would hold back the very events the condition depends on.
    QDeadlineTimer deadline(Milliseconds);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is asked once more, so one that came true in the last pass before the deadline
    // still counts. Done is therefore called again after it has already been true and must give
    // the same answer without side effects.
    return Done();
}

// Cores count from 1, as the boxes' tags do, while the pool's threads count from 0: core 2 is the
// thread at index 1. A core counts as loaded when its thread is not suspended, whatever its box
// shows.
bool Loaded(const TFrmMain& Main, int Core) {
    return !Main.Pool.Threads()->at(size_t(Core - 1))->Suspended();
}

// A window on a real main window, its log kept, its journals in a folder of its own, on a
// machine of at most two of this machine's processors, so that a run over every core stays short.
class StabilityWindow : public ::testing::Test {
protected:
    // The processor list is read before the fake takes over, and from then on the tests' own calls
    // of Processors::CpuIds() get the shortened list. Removing the settings file lets a test begin
    // without the choices an earlier test stored.
    void SetUp() override {
        std::vector<int> cpus = Processors::CpuIds();
        // The minimum keeps this from growing the list: eight CPUs become two, but one CPU stays
        // one. A plain resize to 2 would append a 0 there, a CPU id nobody reported.
        cpus.resize(std::min<size_t>(2, cpus.size()));
        Machine.emplace(cpus);
        Cores = int(cpus.size());
        TheAppData();
        QFile::remove(TAppData::IniFile());
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder for its journals.
        ASSERT_TRUE(Journals.isValid());
    }

    std::unique_ptr<TfrmStability> MakeWindow(TFrmMain& Main,
                                              const QString& SysfsRoot = QStringLiteral("/sys")) {
        // The log callback holds the fixture by pointer and appends to Lines, which is not cleared
        // between windows. Main must outlive the window made on it, so the tests declare the main
        // window first.
        auto window = std::make_unique<TfrmStability>(
            Main, [this](TLogVerb Level, const QString& Msg) { Lines.emplace_back(Level, Msg); },
            Journals.path(), SysfsRoot);
        // The seconds box goes no lower than 10, so a run at its real turn length would take far
        // too long here. The settings in the record keep the seconds of the box; just the length
        // of the turn is replaced.
        window->SetTurnLengthForTesting(150ms);
        return window;
    }
    // Level and text must both match exactly, but neither the position nor the number of matches
    // is looked at. In a test with several runs, a line from an earlier run satisfies this too.
    bool Logged(TLogVerb Level, const QString& Text) const {
        return std::find(Lines.begin(), Lines.end(), std::make_pair(Level, Text)) != Lines.end();
    }
    // Rows and columns count from 0, so core 1 is in row 0. The placeholder tells a cell without
    // an item apart from one whose text is empty, which is what a passed core shows as its first
    // error.
    static QString Cell(const TfrmStability& Window, int Row, int Column) {
        const QTableWidgetItem* item = Window.tblCores->item(Row, Column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }

    // The machine's CPUs as threads of physical cores: every CPU lists `Siblings(Cpu)`, none
    // where that is empty.
    static void PlayTopology(FakeSysfs& Sys, const std::function<QByteArray(int Cpu)>& Siblings) {
        // The files follow the kernel's layout below the fake root, with the newline that ends
        // such a file. A CPU with an empty list gets no file at all, which plays a kernel that
        // tells nothing, unlike a file with an empty line.
        for (const int cpu : Processors::CpuIds())
            if (const QByteArray list = Siblings(cpu); !list.isEmpty())
                Sys.Write(QStringLiteral("devices/system/cpu/cpu%1/topology/thread_siblings_list")
                              .arg(cpu),
                          list + '\n');
    }
    // Every CPU of the machine a thread of one physical core.
    static QByteArray AllSiblings(int) {
        // The parameter has no name because the answer is the same for every CPU: with CPUs 0 and
        // 1 both list "0,1". With a single CPU the list is just that CPU, so no second thread
        // appears.
        QByteArrayList cpus;
        for (const int cpu : Processors::CpuIds())
            cpus << QByteArray::number(cpu);
        return cpus.join(',');
    }

    // Core 1 of a run over cores 1 and 2 was under test when the machine stopped.
    TUnfinishedRun FrozenOnCoreOne() {
        TRunRecord start;
        // Ten seconds and one round over cores 1 and 2. The tests that offer this run look for the
        // 10 and the 1 in the window's boxes, so a change here must be carried over to them.
        start.Settings = {"spin", "Spin", 10, 1, {1, 2}, false};
        start.Started = QDateTime::currentDateTime().addSecs(-60);
        // Taking the first and the last id works on one CPU as well: both cores then name the same
        // processor, where an index of 1 would be out of range.
        start.Cores = {{.Core = 1, .Cpu = Processors::CpuIds()[0]},
                       {.Core = 2, .Cpu = Processors::CpuIds().back()}};
        // The journal is a temporary that goes away at the end of this statement, with a turn
        // begun and no end written. That is what makes the file read as an unfinished run.
        TRunJournal(Journals.path(), start)
            .Turn(1, start.Cores[0].Cpu, 1, start.Started.addSecs(1));
        // Exactly one unfinished run is expected, so a test that calls this repeatedly also checks
        // that its earlier ones are no longer found. If none is found the caller gets an empty
        // run, since front() on an empty list would be undefined.
        TUnfinishedRuns found = FindUnfinishedRuns(Journals.path());
        EXPECT_EQ(found.Runs.size(), 1u);
        return found.Runs.empty() ? TUnfinishedRun{} : std::move(found.Runs.front());
    }

    // Optional because the fake can be built only after the processor list was read; SetUp fills
    // it, and it stays in force until the fixture goes.
    std::optional<FakeProcessors> Machine;
    QTemporaryDir Journals;
    // Every line the windows of this test logged, in order, with its level.
    std::vector<std::pair<TLogVerb, QString>> Lines;
    // How many processors the fake machine has, 1 or 2 once SetUp ran. Tests use it both as the
    // number of rows to expect and to leave out what needs a second core.
    int Cores = 1;
};

TEST_F(StabilityWindow, IsBuiltWithItsDefaults) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    EXPECT_EQ(window->Name(), "frmStability");
    EXPECT_EQ(window->Caption(), "Stability test");
    // Both boxes must list the same kinds in the same order, as the tests pick a kind in either by
    // its position in LoadKinds().
    EXPECT_EQ(window->cmbLoadKind->count(), main.cmbLoadKind->count());
    for (int k = 0; k < main.cmbLoadKind->count(); ++k)
        EXPECT_EQ(window->cmbLoadKind->itemText(k), main.cmbLoadKind->itemText(k));
    EXPECT_EQ(window->spnSeconds->Value(), 60);
    EXPECT_EQ(window->spnSeconds->MinValue(), 10);
    EXPECT_EQ(window->spnSeconds->MaxValue(), 86400);
    EXPECT_EQ(window->spnRounds->Value(), 3);
    EXPECT_EQ(window->spnRounds->MaxValue(), 1000);
    EXPECT_EQ(window->rgpOnError->Items(),
              (QStringList{"Go on with the next core", "Stop the run"}));
    EXPECT_TRUE(window->btnStart->Enabled());
    EXPECT_FALSE(window->btnStop->Enabled());
    EXPECT_FALSE(window->btnSaveReport->Enabled());
    // The window is never shown in this test, so isVisible() would be false for every control in
    // it. isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(window->btnResume->isHidden());
    EXPECT_EQ(window->tblCores->rowCount(), 0);
    EXPECT_EQ(window->spnIdle->Value(), 0);
    EXPECT_EQ(window->spnIdle->text(), "0 s");
    EXPECT_EQ(window->spnIdle->MaxValue(), 600);
    EXPECT_FALSE(window->chkBothThreads->Checked());
    EXPECT_EQ(window->cmbPattern->count(), 3);
    EXPECT_EQ(window->cmbPattern->itemText(0), "Steady");
    EXPECT_EQ(window->cmbPattern->itemText(1), "Bursts");
    EXPECT_EQ(window->cmbPattern->itemText(2), "Hops");
    EXPECT_EQ(window->cmbBackground->count(), 4);
    EXPECT_EQ(window->cmbBackground->itemText(3), "Full");
    EXPECT_EQ(window->cmbBackground->ItemIndex(), 0);
    EXPECT_EQ(window->cmbPattern->ItemIndex(), 0);
    EXPECT_EQ(window->spnRetests->Value(), 10);
    EXPECT_EQ(window->spnRetests->MaxValue(), 100);
    EXPECT_EQ(window->cmbOrder->count(), 3);
    EXPECT_EQ(window->cmbOrder->itemText(1), "Spread");
    EXPECT_EQ(window->cmbOrder->ItemIndex(), 0);
}

// The idle, the threads, the pattern, the retests and the order go to the run, are locked while
// it runs, and the next window shows them again.
TEST_F(StabilityWindow, ItsChoicesGoToTheRunAndAreKept) {
    // One CPU cannot play a physical core of two threads.
    const int threads = Cores == 2 ? 2 : 1;
    FakeSysfs sys;
    PlayTopology(sys, AllSiblings);
    TFrmMain main;
    {
        // The first window lives in a scope of its own, so it is gone before the next one is made
        // and the second can show only what was stored.
        const auto window = MakeWindow(main, sys.Root());
        window->spnRounds->SetValue(1);
        // FindLoadKind returns a pointer into LoadKinds(), so its distance from the start of that
        // list is the kind's index in the box. The other tests choose their kind in the same way.
        window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
        window->spnIdle->SetValue(1);
        window->chkBothThreads->SetChecked(true);
        window->cmbPattern->SetItemIndex(1);
        window->spnRetests->SetValue(3);
        window->cmbOrder->SetItemIndex(2);
        window->cmbBackground->SetItemIndex(1);
        window->btnStart->click();
        ASSERT_NE(window->Run(), nullptr);
        ASSERT_TRUE(window->Run()->Running());
        const TRunSettings& settings = window->Run()->Record().Settings;
        EXPECT_EQ(settings.IdleSeconds, 1);
        // The box was set on any machine, but on one CPU the run must still come out with one
        // thread per core, since there is no second thread to load.
        EXPECT_EQ(settings.ThreadsPerCore, threads);
        EXPECT_EQ(settings.Pattern, TLoadPattern::Bursts);
        EXPECT_EQ(settings.Retests, 3);
        EXPECT_EQ(settings.Order, TTurnOrder::Random);
        EXPECT_EQ(settings.Background, TBackgroundLoad::Light);
        // The element type is spelled out because the controls are of different classes, from
        // which no common type would be deduced.
        for (const QWidget* control : std::initializer_list<const QWidget*>{
                 window->spnIdle, window->chkBothThreads, window->cmbPattern, window->spnRetests,
                 window->cmbOrder, window->cmbBackground})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        // Stopping takes effect within the click: the run is over and the controls are free again
        // without another turn of the event loop.
        window->btnStop->click();
        EXPECT_FALSE(window->Run()->Running());
        EXPECT_TRUE(window->spnIdle->isEnabled());
    }
    const auto again = MakeWindow(main, sys.Root());
    EXPECT_EQ(again->spnIdle->Value(), 1);
    EXPECT_EQ(again->chkBothThreads->Checked(), threads == 2);
    EXPECT_EQ(again->cmbPattern->ItemIndex(), 1);
    EXPECT_EQ(again->spnRetests->Value(), 3);
    EXPECT_EQ(again->cmbOrder->ItemIndex(), 2);
    EXPECT_EQ(again->cmbBackground->ItemIndex(), 1);
}

// The run drives the pool; the main window's boxes only show whose turn it is, and the user
// cannot load a core beside it.
TEST_F(StabilityWindow, TheMainWindowsBoxesFollowTheTurnAndAreLockedWhileItRuns) {
    TFrmMain main;
    // Checked before the run starts, so that there is a user's choice to set aside and bring back.
    // The run itself covers every core by default, which is why its settings hold Cores entries
    // and not one.
    main.Cores[0]->SetChecked(true);
    // A hint of the box's own, as a wrong result leaves it, comes back after the run.
    main.Cores[0]->SetHint("Wrong result (Integer) after 1.0 s; wrong results in this run: 1");
    const QString startAllHint = main.btnStartAll->Hint();
    const auto window = MakeWindow(main);
    window->spnRounds->SetValue(1);
    window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
    window->btnStart->click();

    ASSERT_NE(window->Run(), nullptr);
    ASSERT_TRUE(window->Run()->Running());
    EXPECT_EQ(window->Run()->Record().Settings.Cores.size(), size_t(Cores));
    // The goldens are agreed on before the first core is loaded.
    ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; }));
    EXPECT_EQ(window->Run()->CurrentCore(), 1);
    // The list also has boxes for cores this machine lacks; they too must be unchecked, locked and
    // carry the run's hint. A box's Tag is its core number, counted from 1.
    for (TVarnCheckBox* box : main.Cores) {
        EXPECT_EQ(box->Checked(), box->Tag == 1) << box->Tag;
        EXPECT_FALSE(box->Enabled()) << box->Tag;
        EXPECT_EQ(box->Hint(), "A stability test is running");
    }
    EXPECT_FALSE(main.btnStartAll->Enabled());
    EXPECT_EQ(main.btnStartAll->Hint(), "A stability test is running");
    EXPECT_FALSE(main.cmbLoadKind->Enabled());
    EXPECT_TRUE(Loaded(main, 1));
    // The meter is told CPU ids, not core numbers. The two differ where the processors in use do
    // not start at 0, so core 1 is looked up as the first id.
    EXPECT_EQ(main.Meter->LoadedCpus(), QSet<int>{Processors::CpuIds()[0]});
    EXPECT_FALSE(window->btnStart->Enabled());
    EXPECT_TRUE(window->btnStop->Enabled());
    EXPECT_FALSE(window->spnSeconds->Enabled());
    EXPECT_EQ(Cell(*window, 0, 1), "under test");
    EXPECT_TRUE(window->prgRun->format().endsWith(" left"))
        << window->prgRun->format().toStdString();

    // At the change of turn core 1 must be let go of while core 2 is loaded; with both loaded, an
    // error could not be put down to one core.
    if (Cores == 2) {
        ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() == 2; }));
        EXPECT_FALSE(main.Cores[0]->Checked());
        EXPECT_TRUE(main.Cores[1]->Checked());
        EXPECT_FALSE(Loaded(main, 1));
        EXPECT_TRUE(Loaded(main, 2));
        EXPECT_EQ(Cell(*window, 0, 1), "passed");
    }
    ASSERT_TRUE(WaitUntil([&] { return !window->Run()->Running(); }));

    // The user's box comes back, and its core is loaded again.
    for (TVarnCheckBox* box : main.Cores) {
        EXPECT_EQ(box->Checked(), box->Tag == 1) << box->Tag;
        EXPECT_EQ(box->Enabled(), box->Tag <= GetProcessorCount()) << box->Tag;
        EXPECT_EQ(box->Hint(), box->Tag == 1 ? "Wrong result (Integer) after 1.0 s; wrong "
                                               "results in this run: 1"
                                             : "")
            << box->Tag;
    }
    EXPECT_TRUE(main.btnStartAll->Enabled());
    EXPECT_EQ(main.btnStartAll->Hint(), startAllHint);
    EXPECT_TRUE(main.cmbLoadKind->Enabled());
    // The run put its own kind into the pool. Afterwards the pool must be back on the kind the
    // main window's box shows, or the user's restored core would run the wrong load.
    EXPECT_EQ(main.Pool.LoadKind().Key, LoadKinds()[size_t(main.cmbLoadKind->ItemIndex())].Key);
    for (int core = 1; core <= GetProcessorCount(); ++core)
        EXPECT_EQ(Loaded(main, core), core == 1) << core;
    EXPECT_EQ(main.Meter->LoadedCpus(), QSet<int>{Processors::CpuIds()[0]});
    // The window was made with the default root, so it names the cores from this machine's real
    // topology. The expected names are worked out from the same processors instead of being
    // written down, as they differ between machines.
    const TCpuTopology topology(Processors::CpuIds());
    for (int row = 0; row < Cores; ++row) {
        const TCpuPlace* place = topology.Find(Processors::CpuIds()[size_t(row)]);
        ASSERT_TRUE(place);
        EXPECT_EQ(Cell(*window, row, 0), QStringLiteral("Core %1 (physical core %2, thread %3)")
                                             .arg(row + 1)
                                             .arg(place->PhysicalCore)
                                             .arg(place->Thread));
        EXPECT_EQ(Cell(*window, row, 1), "passed");
        EXPECT_EQ(Cell(*window, row, 2), "");
    }
    EXPECT_TRUE(Logged(lvImportant, "Stability test passed"));
    EXPECT_TRUE(window->btnStart->Enabled());
    EXPECT_TRUE(window->btnSaveReport->Enabled());
    EXPECT_EQ(window->prgRun->format(), "passed");
}

// The first error has the table's widest column; the chart under the rows shows each turn of
// the run as it was journalled, and each turn's end tells its cores' standing in the log.
TEST_F(StabilityWindow, TheRowsShowTheFirstErrorAndTheChartAndLogFollowTheTurns) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    // The header gets its final section widths, and the chart counts as visible, only once the
    // window is shown and its events have run.
    window->show();
    QCoreApplication::processEvents();
    const QHeaderView& header = *window->tblCores->horizontalHeader();
    for (int column = 0; column < window->tblCores->columnCount(); ++column)
        EXPECT_GE(header.sectionSize(2), header.sectionSize(column)) << column;
    EXPECT_TRUE(window->chtRun->isVisible());

    window->spnRounds->SetValue(1);
    window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
    window->btnStart->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->Run()->Running(); }));
    const TChartData& chart = window->chtRun->Data();
    // One round gives one turn per core, so two processors make two entries, and the loop checks
    // that they stand in core order.
    ASSERT_EQ(chart.Turns.size(), size_t(Cores));
    for (int row = 0; row < Cores; ++row) {
        EXPECT_EQ(chart.Turns[size_t(row)].Core, row + 1);
        // The tested time varies from run to run, so the expected line is built from the record,
        // rounded to one decimal: 0.23 s reads "0.2 s".
        const TCoreResult& core = window->Run()->Record().Cores[size_t(row)];
        EXPECT_TRUE(Logged(lvInfos, "Stability test: " + CoreName(core) +
                                        QStringLiteral(": passed, %1 s, 0 wrong results")
                                            .arg(core.TestedSeconds, 0, 'f', 1)))
            << row;
    }
}

// A failed run's bar turns red at a glance; a passed one keeps the style's colour.
TEST_F(StabilityWindow, AFailedRunsBarReadsAsFailed) {
    TFrmMain main;
    main.Cores[0]->SetChecked(true);
    const auto window = MakeWindow(main);
    // The highlight colour depends on the style, so it is read before the first run and serves as
    // the measure for both outcomes.
    const QColor styled = window->prgRun->palette().color(QPalette::Highlight);
    window->spnRounds->SetValue(1);
    window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
    // The failing run goes first and the passing one follows in the same window, so the second
    // pass also proves that the red is taken off again.
    for (const bool drilled : {true, false}) {
        SCOPED_TRACE(drilled);
        window->btnStart->click();
        ASSERT_TRUE(window->Run() != nullptr && window->Run()->Running());
        if (drilled) {
            // The wrong result is ordered before the events are turned again; with turns of 150 ms
            // the run could otherwise be through before it. The call's answer is checked, since a
            // drill that was not taken would let the run pass.
            ASSERT_TRUE(main.Pool.DrillWrongResult(1));
        }
        ASSERT_TRUE(WaitUntil([&] { return !window->Run()->Running(); }));
        EXPECT_EQ(window->Run()->Record().Outcome,
                  drilled ? TRunOutcome::Failed : TRunOutcome::Passed);
        EXPECT_EQ(window->prgRun->palette().color(QPalette::Highlight) == styled, !drilled);
    }
}

// A core checked by the user before the run is let go of while it runs, and the run starts only
// from boxes that are checked when asked to test those.
TEST_F(StabilityWindow, TestsTheCoresCheckedInTheMainWindowAndNothingWhenNoneIs) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
    // The second choice tests the cores checked in the main window. None is checked yet, so the
    // start is refused: no run object comes about and the main window's boxes stay unlocked.
    window->rgpCores->SetItemIndex(1);
    window->btnStart->click();
    EXPECT_EQ(window->Run(), nullptr);
    EXPECT_TRUE(Logged(lvErrors, "The stability test cannot start: no core is checked in the "
                                 "main window"));
    EXPECT_TRUE(main.Cores[0]->Enabled());

    // The last core is taken so that on two processors the run holds just core 2, which shows that
    // it follows the boxes and does not simply begin at core 1.
    main.Cores[size_t(Cores - 1)]->SetChecked(true);
    window->btnStart->click();
    ASSERT_NE(window->Run(), nullptr);
    EXPECT_EQ(window->Run()->Record().Settings.Cores, QList<int>{Cores});
    // The goldens are agreed on before the first core is loaded.
    ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; }));
    EXPECT_EQ(window->Run()->CurrentCore(), Cores);
    EXPECT_FALSE(main.Cores[size_t(Cores - 1)]->Enabled());
    window->btnStop->click();
    EXPECT_FALSE(window->Run()->Running());
    EXPECT_TRUE(main.Cores[size_t(Cores - 1)]->Checked());
    EXPECT_TRUE(main.Cores[size_t(Cores - 1)]->Enabled());
    EXPECT_TRUE(Loaded(main, Cores));
    EXPECT_TRUE(Logged(lvInfos, "Stability test stopped"));
}

// The main window's stop and its meter act on the run while it goes on.
TEST_F(StabilityWindow, StopAllAndTheThermalStopEndTheRun) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    // Replaces the 150 ms set by MakeWindow, so that the run cannot go through by itself before
    // the stop under test reaches it.
    window->SetTurnLengthForTesting(10s);
    EXPECT_EQ(window->cmbLoadKind->ItemIndex(), int(&DefaultCheckedKind() - LoadKinds().data()))
        << "a first run checks with every checked kind in turn";
    window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));

    window->btnStart->click();
    ASSERT_TRUE(window->Run()->Running());
    // There is no wait for a first turn here, so the stop meets a run that has only just started.
    // The thermal case below covers a run with a core under test.
    main.btnStopAll->click();
    EXPECT_FALSE(window->Run()->Running());
    EXPECT_TRUE(main.btnStartAll->Enabled());
    EXPECT_FALSE(Loaded(main, 1));

    window->btnStart->click();
    ASSERT_TRUE(window->Run()->Running());
    // A core must have its turn when the reading comes, because the row of that core is the one
    // expected to read "stopped" and to carry the reason.
    ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; }));
    TMachineReading reading;
    // 96 °C is one degree above the limit of 95 °C named in the message. The reading is handed to
    // the meter directly, so the test needs no sensor.
    reading.Hottest = TTemperature{"coretemp", "Package id 0", 96.0, 0};
    main.Meter->OnReading(reading);
    EXPECT_FALSE(window->Run()->Running());
    EXPECT_FALSE(main.Cores[0]->Checked());
    EXPECT_FALSE(Loaded(main, 1));
    const QString reason = "Stopped all tests: CPU package at 96 °C reached the limit of 95 °C";
    EXPECT_TRUE(Logged(lvErrors, "Stability test stopped: " + reason));
    EXPECT_EQ(Cell(*window, 0, 1), "stopped");
    EXPECT_TRUE(Cell(*window, 0, 2).endsWith(reason)) << Cell(*window, 0, 2).toStdString();
    // The column cuts a long first error: every cell of the row gives it whole as its hint.
    for (int column = 0; column < window->tblCores->columnCount(); ++column)
        EXPECT_EQ(window->tblCores->item(0, column)->toolTip(), Cell(*window, 0, 2)) << column;
    EXPECT_EQ(Cell(*window, 0, 3), "96 °C");
    if (Cores == 2) {
        // Core 2 had no turn before the stop, so it is "skipped" and not "stopped".
        EXPECT_EQ(Cell(*window, 1, 1), "skipped");
    }
}

// Whether the run is stopped or goes through, the main window's boxes come back as the user left
// them and their cores load again; "Stop all tests" and the thermal stop leave every box
// released, as they do without a run.
TEST_F(StabilityWindow, TheMainWindowsBoxesAndLoadComeBackAfterTheRun) {
    // Declared outside the table because the last case's function refers to it and is called
    // later, in the loop.
    TMachineReading hot;
    hot.Hottest = TTemperature{"coretemp", "Package id 0", 96.0, 0};
    // Each case ends the run in its own way and must return with the run over, as the loop checks
    // that right after the call without waiting.
    const struct {
        const char* name;
        std::function<void(TFrmMain& Main, TfrmStability& Window)> end;
        bool boxesBack;
    } cases[] = {
        {"stopped", [](TFrmMain&, TfrmStability& Window) { Window.btnStop->click(); }, true},
        {"gone through",
         [](TFrmMain&, TfrmStability& Window) {
             EXPECT_TRUE(WaitUntil([&] { return !Window.Run()->Running(); }));
         },
         true},
        {"Stop all tests", [](TFrmMain& Main, TfrmStability&) { Main.btnStopAll->click(); }, false},
        {"the thermal stop", [&](TFrmMain& Main, TfrmStability&) { Main.Meter->OnReading(hot); },
         false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh settings file holding just the one box, so nothing the
        // previous main window stored can show up as checked.
        QFile::remove(TAppData::IniFile());
        // Restored as checked, a box of a core this machine does not have loads nothing.
        TIniFile(TAppData::IniFile()).WriteString("FrmMain", "Core16", "1");
        // Made after the settings are written, since it is the new window that restores the box of
        // core 16.
        TFrmMain main;
        TVarnCheckBox* missing = main.Cores[15];
        ASSERT_TRUE(missing->Checked() && !missing->Enabled()) << c.name;
        main.Cores[0]->SetChecked(true);
        ASSERT_TRUE(Loaded(main, 1)) << c.name;
        // Kept before the run takes the boxes over, so that it includes the restored core 16. With
        // every box released the text is expected to be sixteen zeros instead.
        const QString mask = main.edtMask->Text();
        const auto window = MakeWindow(main);
        window->spnRounds->SetValue(1);
        window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
        window->btnStart->click();
        ASSERT_NE(window->Run(), nullptr) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; })) << c.name;
        // The run unchecks even the box of a core that does not exist here, so that the boxes show
        // nothing but the turn.
        EXPECT_FALSE(missing->Checked()) << c.name;

        c.end(main, *window);
        ASSERT_FALSE(window->Run()->Running()) << c.name;
        for (TVarnCheckBox* box : main.Cores) {
            // Where the boxes come back, 1 and 16 are checked and the rest are not. Core 16 stays
            // disabled, as the next check wants only tags up to Cores enabled: with two
            // processors, boxes 1 and 2.
            EXPECT_EQ(box->Checked(), c.boxesBack && (box->Tag == 1 || box == missing))
                << c.name << ", box " << box->Tag;
            EXPECT_EQ(box->Enabled(), box->Tag <= Cores) << c.name << ", box " << box->Tag;
        }
        for (int core = 1; core <= Cores; ++core)
            EXPECT_EQ(Loaded(main, core), c.boxesBack && core == 1) << c.name << ", core " << core;
        EXPECT_EQ(main.Meter->LoadedCpus(),
                  c.boxesBack ? QSet<int>{Processors::CpuIds()[0]} : QSet<int>())
            << c.name;
        EXPECT_EQ(main.edtMask->Text(), c.boxesBack ? mask : QString(16, '0')) << c.name;
        EXPECT_EQ(main.Pool.LoadKind().Key, LoadKinds()[size_t(main.cmbLoadKind->ItemIndex())].Key)
            << c.name;
    }
}

// Both threads of a core are offered only where a physical core of the processors in use has a
// second thread. Elsewhere the box tells why it is off, and a choice of both threads restored
// from another machine comes back as one, in the window and for the run.
TEST_F(StabilityWindow, BothThreadsAreOfferedOnlyWhereACoreHasASecondThread) {
    const QString loadsBoth =
        "A turn loads every thread of a physical core, each checked on its own";
    const QString oneThread =
        "Each physical core here has one hardware thread that Haldrix may use";
    // One past the last id in use. With CPUs 0 and 1 this is 2, so CPU 0 gets sibling 2 and CPU 1
    // gets sibling 3: both lie outside the set and neither is shared.
    const int outside = Processors::CpuIds().back() + 1;
    const struct {
        const char* name;
        std::function<QByteArray(int Cpu)> siblings;
        QString hint;
    } cases[] = {
        {"two threads per core", AllSiblings, loadsBoth},
        {"one thread per core", [](int cpu) { return QByteArray::number(cpu); }, oneThread},
        // As a processor set holding one thread of each physical core leaves it.
        {"the second threads outside the processor set",
         [&](int cpu) { return QByteArray::number(cpu) + ',' + QByteArray::number(outside + cpu); },
         oneThread},
        {"siblings the kernel does not tell", [](int) { return QByteArray(); },
         "The kernel does not tell which hardware threads share a physical core, so each is "
         "loaded as a core of its own"},
    };
    for (const auto& c : cases) {
        // The expected hint also decides the rest: only the case that offers both threads expects
        // the box enabled and checked and two cores in a turn.
        const bool both = c.hint == loadsBoth;
        if (both && Cores < 2)
            continue; // one CPU cannot play a physical core of two threads
        QFile::remove(TAppData::IniFile());
        // Stored before the window is made, as if it came from a machine with two threads per
        // core. The window has to drop it where it cannot be met.
        TIniFile(TAppData::IniFile()).WriteInteger("frmStability", "chkBothThreads", 1);
        // New for each case, so that the last one, which writes no sibling list, does not find the
        // files of the case before.
        FakeSysfs sys;
        PlayTopology(sys, c.siblings);
        TFrmMain main;
        const auto window = MakeWindow(main, sys.Root());
        EXPECT_EQ(window->chkBothThreads->Enabled(), both) << c.name;
        EXPECT_EQ(window->chkBothThreads->Hint(), c.hint) << c.name;
        EXPECT_EQ(window->chkBothThreads->Checked(), both) << c.name << ": the restored choice";

        window->spnRounds->SetValue(1);
        window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
        window->btnStart->click();
        ASSERT_NE(window->Run(), nullptr) << c.name;
        EXPECT_EQ(window->Run()->Record().Settings.ThreadsPerCore, both ? 2 : 1) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; })) << c.name;
        // The settings say what was asked for; this checks what is really loaded together in the
        // turn.
        EXPECT_EQ(window->Run()->TurnCores().size(), both ? 2u : 1u) << c.name;
        window->btnStop->click();
        EXPECT_EQ(window->chkBothThreads->Enabled(), both) << c.name << ": after the run";

        // Cleared first, so that a checked box afterwards can come only from the unfinished run's
        // settings.
        window->chkBothThreads->SetChecked(false);
        TUnfinishedRun unfinished = FrozenOnCoreOne();
        // Changed in the record in memory only; the journal on disk still has what FrozenOnCoreOne
        // wrote.
        unfinished.Record.Settings.ThreadsPerCore = 2;
        window->OfferResume(std::move(unfinished));
        EXPECT_EQ(window->chkBothThreads->Checked(), both) << c.name << ": the unfinished run's";
    }
}

TEST_F(StabilityWindow, RemembersItsChoicesAndPlace) {
    TFrmMain main;
    {
        const auto window = MakeWindow(main);
        window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
        window->spnSeconds->SetValue(600);
        window->spnRounds->SetValue(7);
        window->rgpCores->SetItemIndex(1);
        window->rgpOnError->SetItemIndex(1);
        window->show();
        window->move(101, 123);
    }
    // The first window has gone out of scope by now, so this one can know the choices and the
    // place only from what was stored.
    const auto window = MakeWindow(main);
    EXPECT_EQ(window->cmbLoadKind->ItemIndex(), int(FindLoadKind("int") - LoadKinds().data()));
    EXPECT_EQ(window->spnSeconds->Value(), 600);
    EXPECT_EQ(window->spnRounds->Value(), 7);
    EXPECT_EQ(window->rgpCores->ItemIndex(), 1);
    EXPECT_EQ(window->rgpOnError->ItemIndex(), 1);
    EXPECT_EQ(window->Left(), 101);
    EXPECT_EQ(window->Top(), 123);
}

// A choice saved on another machine cannot ask for more than this one runs or allows.
TEST_F(StabilityWindow, ARestoredChoiceOutsideWhatIsAllowedIsBroughtBack) {
    TFrmMain main;
    {
        const auto window = MakeWindow(main);
        window->show();
    }
    // Written once the first window is gone, so nothing it stores on its way out can replace these
    // values.
    TIniFile ini(TAppData::IniFile());
    ini.WriteInteger("frmStability", "spnSeconds", 5);
    ini.WriteInteger("frmStability", "spnRounds", 5000);
    // Matrix needs a vector unit with fused multiply-add, which this processor lacks.
    const PlainProcessor bare(TCpuFeatures{});
    const TLoadKind* unsupported = FindLoadKind("matrix");
    // Makes sure of the premise: if the kind were supported here, restoring it would be right and
    // the check at the end would mean nothing.
    ASSERT_FALSE(KindSupport(*unsupported).Supported);
    ini.WriteInteger("frmStability", "cmbLoadKind", int(unsupported - LoadKinds().data()));

    const auto window = MakeWindow(main);
    // Numbers are brought to the nearest allowed value: 5 s rises to the minimum of 10, and 5000
    // rounds fall to the maximum of 1000. A kind that cannot run is replaced by the default
    // checked kind instead.
    EXPECT_EQ(window->spnSeconds->Value(), 10);
    EXPECT_EQ(window->spnRounds->Value(), 1000);
    EXPECT_EQ(window->cmbLoadKind->ItemIndex(), int(&DefaultCheckedKind() - LoadKinds().data()));
}

TEST_F(StabilityWindow, AnUnfinishedRunIsShownWithItsFrozenCoreAndResumesFromTheNextCore) {
    if (Cores < 2)
        GTEST_SKIP() << "needs two processors";
    TFrmMain main;
    const auto window = MakeWindow(main);
    TUnfinishedRun unfinished = FrozenOnCoreOne();
    // Copied before the run is moved into the window; after the move its path could no longer be
    // relied on.
    const QString path = unfinished.Path;
    window->OfferResume(std::move(unfinished));

    EXPECT_EQ(Cell(*window, 0, 1), "froze the machine?");
    EXPECT_EQ(Cell(*window, 1, 1), "waiting");
    EXPECT_EQ(window->tblCores->item(0, 1)->foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(window->btnResume->isHidden());
    EXPECT_TRUE(window->btnResume->Enabled());
    // The frozen core is not tried again: the journal stops in round 1 on core 1, so the run goes
    // on with the next core of the same round.
    EXPECT_EQ(window->btnResume->Hint(), "Go on from core 2, round 1, with the results so far");
    // The boxes take over the unfinished run's settings, 10 s and one round, in place of the
    // defaults of 60 s and three rounds.
    EXPECT_EQ(window->spnSeconds->Value(), 10);
    EXPECT_EQ(window->spnRounds->Value(), 1);

    window->btnResume->click();
    ASSERT_NE(window->Run(), nullptr);
    // The goldens are agreed on before the first core is loaded.
    ASSERT_TRUE(WaitUntil([&] { return window->Run()->CurrentCore() != 0; }));
    EXPECT_EQ(window->Run()->CurrentCore(), 2);
    EXPECT_TRUE(main.Cores[1]->Checked());
    EXPECT_FALSE(main.Cores[0]->Checked());
    EXPECT_TRUE(window->btnResume->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return !window->Run()->Running(); }));

    EXPECT_EQ(Cell(*window, 0, 1), "froze the machine?");
    EXPECT_EQ(Cell(*window, 1, 1), "loaded, unchecked") << "the run spun";
    // The resumed run writes on in the old journal, so it is the file at the old path that must
    // now have an end.
    const TJournalReading reading = ReadRunJournal(path);
    EXPECT_TRUE(reading.Ended);
    // Core 2 got through its turn, but the freeze on core 1 is carried over with the earlier
    // results and makes the whole run a failed one.
    EXPECT_EQ(window->Run()->Record().Outcome, TRunOutcome::Failed);
    EXPECT_TRUE(FindUnfinishedRuns(Journals.path()).Runs.empty());
}

// Whether the user closes the window or starts afresh, the journal ends as interrupted so
// that the next start does not ask again.
TEST_F(StabilityWindow, DecliningTheResumeEndsTheOldJournal) {
    TFrmMain main;
    // Both passes share the journal folder, so the second can find exactly one unfinished run only
    // if the first really ended its own.
    for (const bool byClosing : {true, false}) {
        const auto window = MakeWindow(main);
        TUnfinishedRun unfinished = FrozenOnCoreOne();
        const QString path = unfinished.Path;
        window->OfferResume(std::move(unfinished));
        window->show();
        if (byClosing) {
            window->close();
        } else {
            // The new run is stopped at once so that it ends its own journal too; left running, it
            // could turn up among the unfinished runs looked for below.
            window->btnStart->click();
            window->btnStop->click();
        }
        EXPECT_TRUE(window->btnResume->isHidden()) << byClosing;
        const TJournalReading reading = ReadRunJournal(path);
        EXPECT_TRUE(reading.Ended) << byClosing;
        // Fatal, because the next line reads through the optional.
        ASSERT_TRUE(reading.Record.has_value());
        EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Interrupted) << byClosing;
        EXPECT_TRUE(FindUnfinishedRuns(Journals.path()).Runs.empty()) << byClosing;
    }
}

TEST_F(StabilityWindow, SavesTheReportInTheFormatOfTheChosenName) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    window->OfferResume(FrozenOnCoreOne());
    // Closing declines the resume, which ends the run as interrupted, the result the report is
    // expected to give. The window object lives on, so its button can still be clicked.
    window->close();
    ASSERT_TRUE(window->btnSaveReport->Enabled());
    DialogRecorder dialogs;
    // The upper-case ending checks that the format is chosen without regard to case.
    for (const QString name : {"report.json", "report.CSV"}) {
        const QString path = Journals.filePath(name);
        // Set anew in each pass, since the function refers to that pass's path. The cast relies on
        // the click opening nothing but a file dialog derived from TOpenDialog; another kind of
        // dialog would make it invalid.
        dialogs.Choose = [&](TComponent* Dialog) {
            static_cast<TOpenDialog*>(Dialog)->FileName = path;
        };
        window->btnSaveReport->click();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        if (name.endsWith(".json")) {
            const QJsonObject report = QJsonDocument::fromJson(bytes).object();
            EXPECT_EQ(report["result"], "interrupted");
        } else {
            EXPECT_TRUE(bytes.startsWith("core,")) << bytes.left(40).toStdString();
        }
    }
    // One dialog per name and no more: a message box about a failed save would be counted here as
    // well.
    ASSERT_EQ(dialogs.Dialogs.size(), 2u);
}

TEST_F(StabilityWindow, ARowsContextMenuCopiesItsLine) {
    TFrmMain main;
    const auto window = MakeWindow(main);
    window->OfferResume(FrozenOnCoreOne());
    ASSERT_EQ(window->tblCores->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(window->tblCores->actions().contains(window->actCopyLine));
    // The current cell is in the error column, yet the whole row is expected: the action goes by
    // the current row and not by the cell.
    window->tblCores->setCurrentCell(0, 2);
    window->actCopyLine->trigger();
    // The cells are joined by tabs, so the line pastes into a spreadsheet as columns. The frozen
    // run left no readings for the last two columns, which therefore read "n/a".
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Core 1\tfroze the machine?\t%1\tn/a\tn/a").arg(Cell(*window, 0, 2)));
}

} // namespace
