// SPDX-License-Identifier: GPL-3.0-or-later
#include "TheAppData.h"
#include "controls/VarnCheckBox.h"
#include "load/window/CoreMeter.h"
#include "load/window/MainWindow.h"
#include "log/RichLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"

#include "platform/os/Processors.h"
#include "platform/ui/ComboBox.h"
#include "support/LogStamps.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class MainWindowLog : public ::testing::Test {
protected:
    // The log window is shared by all tests here, so its state is reset before each one; the main
    // form is made anew in each test.
    void SetUp() override {
        TheAppData();
        Window().hide();
        Log().Clear();
        Log().SetVerbosity(lvVerbose);
        Window().chkAutoOpen->SetChecked(true);
    }
    static TfrmLog& Window() { return *TheAppData().LogWindow(); }
    static TRichLog& Log() { return *Window().Log; }
};

TEST_F(MainWindowLog, TheLogTellsTheRunsStory) {
    // Must stand before the form, which reads the processors while it is built. The gaps in the
    // ids keep core numbers and CPU ids apart: core 2 runs on CPU 2, but core 3 on CPU 5.
    FakeProcessors machine(std::vector<int>{0, 2, 5});
    TFrmMain form;
    ASSERT_EQ(Log().LineCount(), 1);
    EXPECT_TRUE(
        Unstamped(Log().Text())
            .startsWith(
                QStringLiteral("Haldrix %1 on Linux ").arg(TAppData::GetVersionInfo(true))));
    // Only the start and the end of the line are compared, as the part between them depends on the
    // system running the test.
    EXPECT_TRUE(Log().Text().endsWith(", 3 CPUs\r\n")) << Log().Text().toStdString();

    Log().Clear();
    // The boxes are indexed from 0 and the log counts cores from 1, so index 1 appears as "Core
    // 2".
    form.Cores[1]->SetChecked(true);
    form.Cores[1]->SetChecked(false);
    form.btnStartAll->click();
    form.btnStopAll->click();
    EXPECT_EQ(Unstamped(Log().Text()),
              "Core 2 loaded on CPU 2\r\nCore 2 released\r\n"
              "Test all\r\nCore 1 loaded on CPU 0\r\nCore 2 loaded on CPU 2\r\n"
              "Core 3 loaded on CPU 5\r\n"
              "Stop all tests\r\nCore 1 released\r\nCore 2 released\r\n"
              "Core 3 released\r\n");
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(MainWindowLog, AThermalStopIsOneErrorThatOpensTheLog) {
    FakeProcessors machine(2);
    TFrmMain form;
    form.Cores[0]->SetChecked(true);
    Log().Clear();
    // Stopping a core also logs its release; at this level such lines are dropped and just the
    // error remains.
    Log().SetVerbosity(lvErrors);
    TMachineReading reading;
    // At 96 degrees the reading is one above the limit of 95 that the message names. The sensor's
    // label appears there as "CPU package".
    reading.Hottest = TTemperature{"coretemp", "Package id 0", 96.0, 0};
    // The reading is handed straight to the meter's callback, so the stop does not depend on the
    // sensors or the heat of the real machine.
    form.Meter->OnReading(reading);
    EXPECT_FALSE(form.Cores[0]->Checked());
    EXPECT_EQ(Unstamped(Log().Text()),
              "Stopped all tests: CPU package at 96 °C reached the limit of 95 °C\r\n");
    EXPECT_TRUE(Window().isVisible());
}

// The drill stands for a core that computes wrong: only that core is blamed, in one error line
// that opens the log, on its box and on its meter bar, and it is let go.
TEST_F(MainWindowLog, AWrongResultIsReportedOnTheCoreThatComputedIt) {
    const std::vector<int> cpus = Processors::CpuIds();
    // This test computes on the real processors. Two cores are enough to tell the blamed one from
    // the other; with a single CPU, core 1 is drilled and there is no other to compare.
    const int cores = std::min<int>(int(cpus.size()), 2);
    TFrmMain form;
    const auto kinds = LoadKinds();
    // FindLoadKind points into the table of kinds, so subtracting the table's start gives the
    // index, which is also the item's index in the combo box.
    form.cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - kinds.data()));
    for (int core = 1; core <= cores; ++core)
        form.Cores[size_t(core - 1)]->SetChecked(true);
    Log().Clear();
    Log().SetVerbosity(lvErrors);
    // The drill takes a core number counted from 1, hence the `cores - 1` where the same core's
    // box is fetched.
    ASSERT_TRUE(form.Pool.DrillWrongResult(cores));
    TVarnCheckBox* blamed = form.Cores[size_t(cores - 1)];
    QDeadlineTimer deadline(3000);
    // The box can change only while events are processed, so the loop keeps serving them in slices
    // of at most 10 ms. If three seconds pass first, the check below fails instead of the test
    // hanging.
    while (blamed->Checked() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_FALSE(blamed->Checked()) << "the core is let go";
    // Temperature and clock may be "n/a", since the machine may offer no such readings. A line
    // that fits is "Core 2: wrong result (Integer) after 0.4 s at temperature n/a, clock n/a".
    const QRegularExpression line(
        QStringLiteral(
            "^Core %1: wrong result \\(Integer\\) after \\d+\\.\\d s at (temperature n/a|\\d+ °C), "
            "(clock n/a|\\d\\.\\d\\d GHz)\r\n$")
            .arg(cores));
    EXPECT_TRUE(line.match(Unstamped(Log().Text())).hasMatch()) << Log().Text().toStdString();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(blamed->Font().Color(), clRed);
    EXPECT_TRUE(blamed->Hint().contains("Integer")) << blamed->Hint().toStdString();
    EXPECT_TRUE(blamed->Hint().endsWith("wrong results in this run: 1"));
    // The meter keeps CPU ids, not core numbers, so the expected value is looked up in the list of
    // ids.
    EXPECT_EQ(form.Meter->WrongCpus(), QSet<int>({cpus[size_t(cores - 1)]}));
    if (cores == 2) {
        EXPECT_TRUE(form.Cores[0]->Checked()) << "the other core goes on";
        EXPECT_NE(form.Cores[0]->Font().Color(), clRed);
        form.Cores[0]->SetChecked(false);
    }
}

// A machine check on a loaded core's CPU is that core's error, as a wrong result is; one on a
// CPU that nothing loads is a warning; the watch stops with the last load.
TEST_F(MainWindowLog, AMachineCheckIsBlamedOnTheLoadedCoreOfItsCpu) {
    FakeProcessors machine(std::vector<int>{0, 1});
    FakeSysfs root;
    // The table has its heading but no rows, and the kernel log starts empty, so nothing is
    // reported before the test appends its records.
    root.Write("proc/interrupts", "           CPU0       CPU1\n");
    root.Write("dev/kmsg", "");
    TFrmMain form;
    // Set before the first core is loaded, because loading starts the watch. It then reads the
    // fake tree instead of the real system, every 10 ms. The lambda refers to `root`, which is
    // declared before the form and so outlives it.
    form.SetMachineCheckWatchForTesting(
        [&] { return std::make_unique<TMachineCheckWatch>(root.Root()); },
        std::chrono::milliseconds(10));
    EXPECT_FALSE(form.Session.MachineCheckWatch().Watching());
    form.Cores[1]->SetChecked(true);
    EXPECT_TRUE(form.Session.MachineCheckWatch().Watching());
    Log().Clear();
    Log().SetVerbosity(lvWarnings);
    // Appended once the watch is running, so both records are new to it. CPU 0 carries no load and
    // yields the warning; CPU 1 is the one core 2 is running on.
    root.Append("dev/kmsg",
                "0,10,100,-;mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 1: 9c00\n"
                "0,11,110,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 3: 9c00\n");
    TVarnCheckBox* blamed = form.Cores[1];
    QDeadlineTimer deadline(3000);
    while (blamed->Checked() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_FALSE(blamed->Checked()) << "the core is let go";
    // The lines come in the order of the records, and the bank numbers 1 and 3 are taken from
    // their text.
    const QRegularExpression lines(QStringLiteral(
        "^Machine check on CPU 0, which is not loaded: machine check \\(bank 1\\)\r\n"
        "Core 2: machine check \\(bank 3\\) during .+ after \\d+\\.\\d s\r\n$"));
    EXPECT_TRUE(lines.match(Unstamped(Log().Text())).hasMatch()) << Log().Text().toStdString();
    EXPECT_EQ(blamed->Font().Color(), clRed);
    EXPECT_TRUE(blamed->Hint().startsWith("machine check (bank 3)"))
        << blamed->Hint().toStdString();
    // CPU 0 is not in the set although it had a machine check too, as no loaded core could be
    // blamed for it.
    EXPECT_EQ(form.Meter->WrongCpus(), QSet<int>({1}));
    EXPECT_FALSE(form.Session.MachineCheckWatch().Watching()) << "nothing is loaded any more";
}

TEST_F(MainWindowLog, ShowLogIsOfferedOnRightClickAndCtrlL) {
    TFrmMain form;
    // With this policy Qt builds the right-click menu from the widget's own actions, so their
    // order in the list is their order in the menu.
    ASSERT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = form.actions();
    // The log, the stability test and the history chart.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Show log");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    actions[0]->trigger();
    EXPECT_TRUE(Window().isVisible());
}

} // namespace
