// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/StabilityWindow.h"

#include "load/kinds/LoadKind.h"
#include "load/window/MainWindow.h"
#include "platform/os/IniFile.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/SpinEdit.h"
#include "stability/StabilityRun.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"
#include "support/TheAppData.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Checks the all-at-once and vary-frequency boxes of the stability window: what they pass to the
// run, when they are locked, and which frequency limit stands after a stop. The fixture fakes a
// small machine, removes the application's ini file and builds windows over a fake sysfs. Each
// test starts a run with the window's own button, reads the settings from the run's record and
// stops it again. Limits are read straight from the fake sysfs file, with -1 for a file that
// cannot be opened.
qint64 Limit(const FakeSysfs& Sys, int Cpu) {
    QFile file(Sys.Root() +
               QStringLiteral("/devices/system/cpu/cpu%1/cpufreq/scaling_max_freq").arg(Cpu));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

// A window on a machine of at most two of this machine's processors, its journals in a folder
// of its own.
class AllAtOnceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The ids are read before the fake machine is set up. The minimum keeps resize from adding
        // ids of 0 where there is only one processor.
        std::vector<int> cpus = Processors::CpuIds();
        cpus.resize(std::min<size_t>(2, cpus.size()));
        Machine.emplace(cpus);
        TheAppData();
        QFile::remove(TAppData::IniFile());
        ASSERT_TRUE(Journals.isValid());
    }

    // The main window is taken by reference, so tests declare it before the window made here and
    // it is destroyed after it.
    std::unique_ptr<TfrmStability> MakeWindow(TFrmMain& Main, const FakeSysfs& Sys) {
        auto window = std::make_unique<TfrmStability>(
            Main, [](TLogVerb, const QString&) {}, Journals.path(), Sys.Root());
        window->SetTurnLengthForTesting(150ms);
        window->spnSeconds->SetValue(10);
        window->spnRounds->SetValue(1);
        // The index is the kind's position in LoadKinds(), so it is right only while the combo box
        // lists the kinds in that order.
        window->cmbLoadKind->SetItemIndex(int(FindLoadKind("int") - LoadKinds().data()));
        return window;
    }

    // Optional because the processor ids have to be read in SetUp before it can be made.
    std::optional<FakeProcessors> Machine;
    QTemporaryDir Journals;
};

// All at once goes to the run and is locked while it runs; without cpufreq the frequency box
// stays disabled with the reason in its hint, whatever it was left as.
TEST_F(AllAtOnceWindow, AllAtOnceGoesToTheRunAndTheFrequencyBoxTellsWhyItIsOff) {
    FakeSysfs sys;
    TFrmMain main;
    const auto window = MakeWindow(main, sys);
    EXPECT_FALSE(window->chkAllAtOnce->Checked());
    EXPECT_TRUE(window->chkAllAtOnce->isEnabled());
    EXPECT_FALSE(window->chkVaryFrequency->isEnabled());
    EXPECT_TRUE(window->chkVaryFrequency->Hint().contains("has no cpufreq policy"))
        << window->chkVaryFrequency->Hint().toStdString();
    window->chkAllAtOnce->SetChecked(true);
    // Ticks the box from code although it is disabled. The run's VaryFrequency must still be
    // false, so the tick alone does not decide it.
    window->chkVaryFrequency->SetChecked(true);
    window->btnStart->click();
    ASSERT_NE(window->Run(), nullptr);
    ASSERT_TRUE(window->Run()->Running());
    EXPECT_TRUE(window->Run()->Record().Settings.AllAtOnce);
    EXPECT_FALSE(window->Run()->Record().Settings.VaryFrequency);
    EXPECT_FALSE(window->chkAllAtOnce->isEnabled());
    // The checks follow directly, without an event loop, so the boxes must be unlocked by the time
    // the click returns.
    window->btnStop->click();
    EXPECT_TRUE(window->chkAllAtOnce->isEnabled());
    EXPECT_FALSE(window->chkVaryFrequency->isEnabled());
}

TEST_F(AllAtOnceWindow, TheFrequencyBoxGoesToTheRunWhereTheLimitsCanBeSet) {
    FakeSysfs sys;
    // Added before the window is made, because the box is expected to be enabled as soon as the
    // window exists.
    sys.AddSteppablePolicies();
    TFrmMain main;
    const auto window = MakeWindow(main, sys);
    ASSERT_TRUE(window->chkVaryFrequency->isEnabled())
        << window->chkVaryFrequency->Hint().toStdString();
    window->chkVaryFrequency->SetChecked(true);
    window->btnStart->click();
    ASSERT_NE(window->Run(), nullptr);
    ASSERT_TRUE(window->Run()->Running()) << window->Run()->StopReason().toStdString();
    EXPECT_TRUE(window->Run()->Record().Settings.VaryFrequency);
    EXPECT_FALSE(window->chkVaryFrequency->isEnabled());
    window->btnStop->click();
    // Whatever the run wrote while it varied the frequency, the first processor's limit must read
    // 3600000 after the stop.
    EXPECT_EQ(Limit(sys, Processors::CpuIds().front()), 3600000);
}

} // namespace
