// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OsVersion.h"

#include <gtest/gtest.h>

namespace {

// Checks that the major number decides first and the second number matters only when the majors
// are equal. One test passes a version in, the other relies on the running kernel as the default.
TEST(OsVersion, ComparesMajorThenBuild) {
    const struct {
        TKernelVersion system;
        int major, build;
        bool expected;
    } cases[] = {
        {{6, 2}, 6, 2, true},   {{6, 3}, 6, 2, true}, {{6, 1}, 6, 2, false},  {{7, 0}, 6, 2, true},
        {{5, 99}, 6, 0, false}, {{6, 0}, 6, 0, true}, {{10, 0}, 6, 99, true}, {{6, 0}, 7, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsVersionAtLeast(c.major, c.build, c.system), c.expected)
            << c.system.Major << "." << c.system.Minor << " vs " << c.major << "." << c.build;
}

TEST(OsVersion, AsksTheRunningKernel) {
    const TKernelVersion running = KernelVersion::Running();
    EXPECT_TRUE(OsVersionAtLeast(running.Major, running.Minor));
    EXPECT_FALSE(OsVersionAtLeast(running.Major, running.Minor + 1));
    // A lower major wins even against a second number far above the running one.
    EXPECT_TRUE(OsVersionAtLeast(running.Major - 1, running.Minor + 1000));
}

} // namespace
