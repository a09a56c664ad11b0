// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Sensors.h"
#include "support/FakeSysfs.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Checks what TSensors reads from a made-up sysfs tree. The tests fill a FakeSysfs, build TSensors
// on its root and compare the answers with what was written. Temperatures are flattened here to
// chip/label/celsius/package strings, so one list comparison covers order, scaling, labels and the
// readings that must be left out. The last test puts a FIFO in place of a sensor file, so that a
// read blocks.
QStringList Described(const std::vector<TTemperature>& Readings) {
    QStringList out;
    for (const TTemperature& t : Readings)
        out << QStringLiteral("%1/%2/%3/%4").arg(t.Chip, t.Label).arg(t.Celsius).arg(t.Package);
    return out;
}

TEST(Sensors, CoretempGivesPackagesAndCoresWithTheirLabels) {
    FakeSysfs sys;
    sys.AddChip(0, "coretemp", {{"Package id 1", 71000}, {"Core 0", 68500}, {"Core 4", 70000}});
    sys.AddChip(1, "nvme", {{"Composite", 45000}}); // not a processor
    sys.AddChip(2, "acpitz", {{"", 27800}});        // no label file
    TSensors sensors(sys.Root());
    // The number in "Package id 1" holds for the chip's cores too; a chip without one gives -1.
    // Values are millidegrees, so 68500 reads 68.5.
    EXPECT_EQ(Described(sensors.Temperatures()),
              QStringList({"coretemp/Package id 1/71/1", "coretemp/Core 0/68.5/1",
                           "coretemp/Core 4/70/1", "acpitz/temp1/27.8/-1"}));
}

TEST(Sensors, ZeroAbsurdAndUnreadableReadingsAreAbsent) {
    FakeSysfs sys;
    sys.AddChip(0, "k10temp", {{"Tctl", 0}, {"Tdie", 151000}, {"Tccd1", -41000}, {"Tccd2", 55250}});
    sys.Write("class/hwmon/hwmon0/temp5_input", "garbage\n");
    sys.MakeFolder("class/hwmon/hwmon0/temp6_input"); // a read that fails
    TSensors sensors(sys.Root());
    EXPECT_EQ(Described(sensors.Temperatures()), QStringList({"k10temp/Tccd2/55.25/-1"}));
}

TEST(Sensors, AMachineWithoutSensorsTellsNothing) {
    FakeSysfs sys;
    sys.MakeFolder("class/hwmon");
    TSensors sensors(sys.Root());
    EXPECT_TRUE(sensors.Temperatures().empty());
    EXPECT_FALSE(sensors.FrequencyGHz(0));
    EXPECT_EQ(sensors.PackageOf(0), -1);
    EXPECT_EQ(sensors.CoreOf(0), -1);
    EXPECT_TRUE(TSensors(sys.Root() + "/missing").Temperatures().empty());
}

TEST(Sensors, ClocksAndTopologyPerCpu) {
    FakeSysfs sys;
    // The clock is written in kHz: 3400000 / 1000000 gives 3.4 GHz.
    sys.AddCpu(0, 0, 0, 3400000);
    sys.AddCpu(1, 1, 5, 0); // a zero clock is no clock
    TSensors sensors(sys.Root());
    ASSERT_TRUE(sensors.FrequencyGHz(0));
    EXPECT_DOUBLE_EQ(*sensors.FrequencyGHz(0), 3.4);
    EXPECT_FALSE(sensors.FrequencyGHz(1));
    EXPECT_EQ(sensors.PackageOf(1), 1);
    EXPECT_EQ(sensors.CoreOf(1), 5);
}

// A hung driver blocks a read in the kernel; a FIFO plays one that answers only after a while.
TEST(Sensors, ASensorThatStalledIsNeverReadAgain) {
    FakeSysfs sys;
    sys.AddChip(0, "coretemp", {{"Package id 0", 60000}});
    const QString slow = sys.Root() + "/class/hwmon/hwmon0/temp2_input";
    ASSERT_EQ(::mkfifo(slow.toLocal8Bit().constData(), 0600), 0);
    const auto answer = [&] {
        // Twice the budget, so that the first read counts as stalled and yet still gets its value.
        std::this_thread::sleep_for(TSensors::StallBudget * 2);
        QFile fifo(slow);
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write("80000\n");
    };
    TSensors sensors(sys.Root());
    std::thread late(answer);
    const auto first = sensors.Temperatures().size();
    // Joined before the assertion, which returns on failure: destroying a thread that is still
    // joinable ends the whole process.
    late.join();
    ASSERT_EQ(first, 2u);

    auto second = std::async(std::launch::async, [&] { return sensors.Temperatures().size(); });
    const bool finished = second.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // No writer comes a second time, so a renewed read would block for good, and second.get() with
    // it.
    if (!finished)
        answer(); // release the blocked read so that the test can end
    EXPECT_TRUE(finished) << "the stalled sensor was read again";
    EXPECT_EQ(second.get(), 1u);
}

} // namespace
