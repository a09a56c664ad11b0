// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/EdacMonitor.h"
#include "support/FakeSysfs.h"

#include <gtest/gtest.h>

namespace {

// Drives the monitor against a made-up sysfs tree of memory controllers and DIMMs. A test writes
// starting counts, takes a hold, raises some counts and polls by hand; the callback set before
// each test gathers what the monitor reports into one list. The order matters: what stands in the
// tree at the hold is the baseline, and findings are the rises above it.
class EdacMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        Monitor.OnFound = [this](const std::vector<TEdacError>& Errors) {
            // Appends, so the list keeps the findings of every poll in a test and its size also
            // shows that a later poll added nothing.
            Found.insert(Found.end(), Errors.begin(), Errors.end());
        };
    }
    void Count(const QString& Path, long long Value) {
        Sysfs.Write("devices/system/edac/mc/" + Path, QByteArray::number(Value) + '\n');
    }
    // An empty label writes no label file at all, which leaves the DIMM with only its folder name,
    // such as dimm0.
    void AddDimm(int Mc, int Dimm, const QByteArray& Label) {
        const QString folder = QStringLiteral("mc%1/dimm%2/").arg(Mc).arg(Dimm);
        Count(folder + "dimm_ce_count", 0);
        Count(folder + "dimm_ue_count", 0);
        if (!Label.isEmpty())
            Sysfs.Write("devices/system/edac/mc/" + folder + "dimm_label", Label + '\n');
    }

    // Must stay declared before the monitor, whose initializer asks it for the root: members are
    // built in the order they are declared.
    FakeSysfs Sysfs;
    TEdacMonitor Monitor{Sysfs.Root()};
    std::vector<TEdacError> Found;
};

TEST_F(EdacMonitorTest, ARiseInACorrectedCountIsOneFindingNamingControllerAndDimm) {
    Count("mc0/ce_count", 5); // from before the run: not new
    Count("mc0/ue_count", 0);
    AddDimm(0, 0, "CPU0_DIMM_A1");
    AddDimm(0, 1, "CPU0_DIMM_B1");
    Monitor.Hold();
    EXPECT_TRUE(Monitor.Availability().isEmpty());
    Monitor.PollNow();
    EXPECT_TRUE(Found.empty());

    Count("mc0/ce_count", 7);
    // The controller's rise from 5 to 7 and this DIMM's from 0 to 2 are the same two errors, so
    // one finding of 2 is expected, not two.
    Count("mc0/dimm1/dimm_ce_count", 2);
    Monitor.PollNow();
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0].Controller, "mc0");
    EXPECT_EQ(Found[0].Dimm, "CPU0_DIMM_B1");
    EXPECT_FALSE(Found[0].Uncorrected);
    EXPECT_EQ(Found[0].Count, 2);
    EXPECT_EQ(EdacErrorText(Found[0]),
              "memory controller mc0, DIMM CPU0_DIMM_B1: 2 corrected errors");
    Monitor.PollNow();
    EXPECT_EQ(Found.size(), 1u) << "the same count is found once";
    Monitor.Release();
}

// The table of what a look finds: per DIMM where the driver counts so, per controller where it
// does not, and an uncorrected error apart from the corrected ones.
TEST_F(EdacMonitorTest, UncorrectedErrorsAndControllersWithoutDimmsAreFindingsOfTheirOwn) {
    Count("mc0/ce_count", 0);
    Count("mc0/ue_count", 0);
    AddDimm(0, 0, "");
    Count("mc1/ce_count", 0);
    Count("mc1/ue_count", 0);
    Monitor.Hold();
    Count("mc0/ue_count", 1);
    Count("mc0/dimm0/dimm_ue_count", 1);
    // This controller has no DIMM folders, so its own rise of 3 is the finding and the DIMM reads
    // n/a.
    Count("mc1/ce_count", 3);
    Monitor.PollNow();
    ASSERT_EQ(Found.size(), 2u);
    EXPECT_EQ(EdacErrorText(Found[0]), "memory controller mc0, DIMM dimm0: 1 uncorrected error");
    EXPECT_TRUE(Found[0].Uncorrected);
    EXPECT_EQ(EdacErrorText(Found[1]), "memory controller mc1, DIMM n/a: 3 corrected errors");
    Monitor.Release();
}

// Two DIMMs that the firmware labels alike keep a count each, told apart by their folders.
TEST_F(EdacMonitorTest, DimmsLabelledAlikeKeepTheirOwnCounts) {
    Count("mc0/ce_count", 0);
    AddDimm(0, 0, "DIMM_A");
    AddDimm(0, 1, "DIMM_A");
    Monitor.Hold();
    // The controller's 3 is the sum of the DIMMs' 1 and 2, so no third finding is due.
    Count("mc0/ce_count", 3);
    Count("mc0/dimm0/dimm_ce_count", 1);
    Count("mc0/dimm1/dimm_ce_count", 2);
    Monitor.PollNow();
    ASSERT_EQ(Found.size(), 2u);
    EXPECT_EQ(EdacErrorText(Found[0]),
              "memory controller mc0, DIMM DIMM_A (dimm0): 1 corrected error");
    EXPECT_EQ(EdacErrorText(Found[1]),
              "memory controller mc0, DIMM DIMM_A (dimm1): 2 corrected errors");
    Monitor.Release();
}

TEST_F(EdacMonitorTest, WatchesOnlyWhileHeldAndSaysWhyWithoutControllers) {
    EXPECT_FALSE(Monitor.Availability().isEmpty());
    Count("mc0/ce_count", 0);
    Monitor.PollNow();
    Count("mc0/ce_count", 1);
    Monitor.PollNow();
    EXPECT_TRUE(Found.empty()) << "found while nobody held it";
    Monitor.Hold();
    EXPECT_TRUE(Monitor.Watching());
    Monitor.Release();
    EXPECT_FALSE(Monitor.Watching());
    // Raised from 1 to 4 between two holds: the second hold must start from 4, not from what the
    // first one saw.
    Count("mc0/ce_count", 4);
    Monitor.Hold();
    Monitor.PollNow();
    EXPECT_TRUE(Found.empty()) << "counted before this hold";
    Monitor.Release();
}

} // namespace
