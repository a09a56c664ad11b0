// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/KernelVersion.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace {

// Checks how a release string becomes a major and a minor number, on fixed strings and on the
// running kernel. A missing minor number gives 0, and text that does not begin with a digit gives
// 0 for both.
TEST(KernelVersion, ParseTakesTheFirstTwoNumbers) {
    const struct {
        const char* release;
        int major, minor;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1}, {"5.15.153.1-microsoft-standard-WSL2", 5, 15},
        {"4.19", 4, 19},          {"7", 7, 0},
        {"10.2-rc1", 10, 2},      {"", 0, 0},
        {"x6.1", 0, 0},
    };
    for (const auto& c : cases) {
        const TKernelVersion version = KernelVersion::Parse(c.release);
        EXPECT_EQ(version.Major, c.major) << c.release;
        EXPECT_EQ(version.Minor, c.minor) << c.release;
    }
}

TEST(KernelVersion, RunningIsTheReleaseUnameGives) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    // Parse makes the expectation too, so this covers only which string Running uses.
    const TKernelVersion expected = KernelVersion::Parse(names.release);
    EXPECT_GE(expected.Major, 2);
    EXPECT_EQ(KernelVersion::Running().Major, expected.Major);
    EXPECT_EQ(KernelVersion::Running().Minor, expected.Minor);
}

} // namespace
