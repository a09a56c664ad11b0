// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/MachineCheckMonitor.h"
#include "support/FakeSysfs.h"

#include <gtest/gtest.h>

namespace {

// The watch exists, with its sources open, only while someone holds the monitor.
TEST(MachineCheckMonitor, WatchesOnlyWhileHeld) {
    FakeSysfs root;
    root.Write("proc/interrupts", "           CPU0       CPU1\n");
    root.Write("dev/kmsg", "");
    int made = 0;
    TMachineCheckMonitor monitor([&] {
        ++made;
        return std::make_unique<TMachineCheckWatch>(root.Root());
    });
    std::vector<TMachineCheck> found;
    monitor.OnFound = [&](const std::vector<TMachineCheck>& checks) {
        found.insert(found.end(), checks.begin(), checks.end());
    };
    EXPECT_FALSE(monitor.Watching());
    EXPECT_EQ(made, 0) << "a watch was made before anyone needed it";

    monitor.Hold();
    monitor.Hold();
    EXPECT_TRUE(monitor.Watching());
    EXPECT_EQ(made, 1);
    root.Append("dev/kmsg",
                "0,7,70,-;mce: [Hardware Error]: CPU 1: Machine Check: 0 Bank 5: 9c00\n");
    monitor.PollNow();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Cpu, 1);
    EXPECT_EQ(found[0].Bank, 5);

    monitor.Release();
    EXPECT_TRUE(monitor.Watching()) << "the second holder still needs it";
    monitor.Release();
    EXPECT_FALSE(monitor.Watching());
    monitor.Release(); // one too many changes nothing
    monitor.PollNow();
    EXPECT_EQ(found.size(), 1u);

    // A new hold starts afresh: what the kernel logged meanwhile is not new to it.
    root.Append("dev/kmsg",
                "0,8,80,-;mce: [Hardware Error]: CPU 0: Machine Check: 0 Bank 1: 9c00\n");
    monitor.Hold();
    EXPECT_EQ(made, 2);
    monitor.PollNow();
    EXPECT_EQ(found.size(), 1u);
    monitor.Release();
}

} // namespace
