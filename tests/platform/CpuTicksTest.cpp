// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/CpuTicks.h"

#include <gtest/gtest.h>

namespace {

TEST(CpuTicks, ParsesEveryCpuLineAndCountsOnlyTheBusyStates) {
    const auto cpus = CpuTicks::Parse("cpu  900 0 100 5000 30 0 0 0 0 0\n"
                                      "cpu0 10 2 3 100 40 5 6 7 99 99\n"
                                      "cpu3 1 0 0 9\n"
                                      "cpu7 oops\n"
                                      "cpufreq 1 2 3 4\n"
                                      "intr 123 4 5\n"
                                      "cpu12 0 0 0 0 0 0 0 0");
    ASSERT_EQ(cpus.size(), 3u);
    // user nice system irq softirq steal are busy; idle and iowait are not; guest is in user.
    EXPECT_EQ(cpus[0].Cpu, 0);
    EXPECT_EQ(cpus[0].Busy, 10u + 2 + 3 + 5 + 6 + 7);
    EXPECT_EQ(cpus[0].Total, 10u + 2 + 3 + 100 + 40 + 5 + 6 + 7);
    EXPECT_EQ(cpus[1].Cpu, 3); // an old kernel's four fields, with offline CPUs in between
    EXPECT_EQ(cpus[1].Busy, 1u);
    EXPECT_EQ(cpus[1].Total, 10u);
    EXPECT_EQ(cpus[2].Cpu, 12);
    EXPECT_EQ(cpus[2].Total, 0u);
}

TEST(CpuTicks, BusyShareBetweenTwoReadings) {
    struct Case {
        TCpuTicks before, after;
        std::optional<double> percent;
    };
    const Case cases[] = {
        {{0, 100, 1000}, {0, 200, 1100}, 100.0}, // busy all the time
        {{0, 100, 1000}, {0, 100, 1100}, 0.0},   // idle all the time
        {{0, 100, 1000}, {0, 125, 1100}, 25.0},
        {{0, 100, 1000}, {0, 100, 1000}, std::nullopt}, // no tick passed
        {{0, 100, 1000}, {0, 10, 500}, std::nullopt},   // counters restarted: CPU hotplugged
        {{0, 100, 1000}, {0, 90, 1100}, std::nullopt},  // busy went backwards alone
        {{0, 100, 1000}, {0, 300, 1100}, 100.0},        // more busy than total: capped
    };
    for (const Case& c : cases) {
        const auto percent = CpuTicks::BusyPercent(c.before, c.after);
        EXPECT_EQ(percent.has_value(), c.percent.has_value())
            << c.after.Busy << " " << c.after.Total;
        if (percent && c.percent) {
            EXPECT_DOUBLE_EQ(*percent, *c.percent);
        }
    }
}

TEST(CpuTicks, ReadsTheRunningMachineAndNothingFromAMissingFile) {
    const auto cpus = CpuTicks::Read();
    ASSERT_FALSE(cpus.empty());
    for (const TCpuTicks& cpu : cpus)
        EXPECT_GT(cpu.Total, 0u);
    EXPECT_TRUE(CpuTicks::Read(QStringLiteral("/nonexistent/stat")).empty());
}

} // namespace
