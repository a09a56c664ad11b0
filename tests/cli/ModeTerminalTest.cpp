// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"

#include <gtest/gtest.h>

namespace {

// The end line names what failed each core: a machine check is no wrong result.
TEST(ModeTerminal, FailuresNameWhatFailedEachCore) {
    const struct {
        QList<int> wrong;
        QList<int> machineChecks;
        const char* text;
    } cases[] = {
        {{}, {}, "no wrong results"},
        {{2}, {}, "wrong results on core 2"},
        {{}, {3}, "machine checks on core 3"},
        {{1, 3}, {4, 5, 6}, "wrong results on cores 1,3; machine checks on cores 4-6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailuresText(c.wrong, c.machineChecks).toStdString(), c.text);
}

} // namespace
