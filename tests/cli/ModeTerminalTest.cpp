// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModeTerminal.h"
#include "cli/RunModes.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The end line names what failed each core: a machine check is no wrong result. What fails the
// run with no core to blame is named too, or a failed run would read "no wrong results" alone.
TEST(ModeTerminal, FailuresNameWhatFailedEachCore) {
    const struct {
        QList<int> wrong;
        QList<int> machineChecks;
        TUnblamedErrors unblamed;
        const char* text;
    } cases[] = {
        {{}, {}, {}, "no wrong results"},
        {{2}, {}, {}, "wrong results on core 2"},
        {{}, {3}, {}, "machine checks on core 3"},
        {{1, 3}, {4, 5, 6}, {}, "wrong results on cores 1,3; machine checks on cores 4-6"},
        {{}, {}, {1, 0}, "no wrong results; 1 uncorrected memory error"},
        {{}, {}, {0, 3}, "no wrong results; 3 wrong results on background cores"},
        {{2},
         {},
         {2, 1},
         "wrong results on core 2; 2 uncorrected memory errors; 1 wrong result on a background "
         "core"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailuresText(c.wrong, c.machineChecks, c.unblamed).toStdString(), c.text);
}

// A stop is no pass, nor is a run without its report; a failed core says more than either.
TEST(ModeTerminal, ACycleRunsExitStatusTellsFailedOverUnfinishedOverPassed) {
    using O = TCoreOutcome;
    using R = TRunOutcome;
    const struct {
        R run;
        std::vector<O> cores;
        bool frozen; // the first core's turn was under way when the machine stopped
        bool written;
        int status;
    } cases[] = {
        {R::Passed, {O::Passed, O::Passed}, false, true, RunExitStatus::Passed},
        {R::Unchecked, {O::Unchecked}, false, true, RunExitStatus::Passed},
        {R::Passed, {O::Passed}, false, false, RunExitStatus::Incomplete},
        {R::Unchecked, {O::Unchecked}, false, false, RunExitStatus::Incomplete},
        {R::Stopped, {O::Skipped, O::Skipped}, false, true, RunExitStatus::Incomplete},
        {R::Stopped, {O::Passed, O::Stopped, O::Skipped}, false, true, RunExitStatus::Incomplete},
        {R::Interrupted, {O::Passed, O::UnderTest}, false, true, RunExitStatus::Incomplete},
        {R::Incomplete, {O::Passed, O::NotEnoughLoad}, false, true, RunExitStatus::Incomplete},
        {R::Failed, {O::WrongResult, O::Passed}, false, true, RunExitStatus::WrongResult},
        {R::Failed, {O::MachineCheck}, false, false, RunExitStatus::WrongResult},
        {R::Stopped, {O::WrongResult, O::Skipped}, false, true, RunExitStatus::WrongResult},
        {R::Interrupted, {O::UnderTest, O::Untested}, true, true, RunExitStatus::WrongResult},
    };
    for (const auto& c : cases) {
        TRunRecord record;
        record.Outcome = c.run;
        for (const O outcome : c.cores)
            record.Cores.push_back({.Core = int(record.Cores.size()) + 1, .Outcome = outcome});
        record.Cores.front().FrozeMachine = c.frozen;
        EXPECT_EQ(CycleExitStatus(record, c.written), c.status)
            << OutcomeWord(c.run).toStdString() << ", written " << c.written << ", frozen "
            << c.frozen;
    }
}

// Whoever reads the mode's lines has gone: told once, and the process lives on.
TEST(ModeTerminal, AClosedPipeIsToldOnceAndAFileThatTakesNoMoreIsNot) {
    IgnoreClosedPipes();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* out = fdopen(ends[1], "w");
    ASSERT_NE(out, nullptr);
    int told = 0;
    {
        TModeTerminal terminal(out);
        terminal.OnReaderGone = [&] {
            ++told;
        };
        terminal.Event("read");
        EXPECT_EQ(told, 0);
        char line[6] = {};
        ASSERT_EQ(read(ends[0], line, 5), 5);
        EXPECT_STREQ(line, "read\n");
        close(ends[0]);
        terminal.Event("gone");
        terminal.Event("still gone");
        EXPECT_EQ(told, 1);
    }
    EXPECT_FALSE(WriteEventLine(out, "{}\n"));
    std::fclose(out);

    // A full disk is no reader that has gone: the run goes on without its lines.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    TModeTerminal terminal(full);
    terminal.OnReaderGone = [&] {
        ++told;
    };
    terminal.Event("lost");
    EXPECT_TRUE(WriteEventLine(full, "{}\n"));
    EXPECT_EQ(told, 1);
    std::fclose(full);
}

} // namespace
