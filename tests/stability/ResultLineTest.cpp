// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/ResultLine.h"

#include <gtest/gtest.h>

namespace {

// Checks the one-line text for a core's result against literal lines, one for each kind of outcome
// in a table. The helper fixes the core and thread numbers and lets a case vary the outcome, time,
// counts and physical core.
TCoreResult Row(TCoreOutcome Outcome, double Seconds, int Errors, int MachineChecks,
                int PhysicalCore = 4) {
    TCoreResult row;
    row.Core = 4;
    row.PhysicalCore = PhysicalCore;
    row.Thread = 1;
    row.Outcome = Outcome;
    row.TestedSeconds = Seconds;
    row.Errors = Errors;
    row.MachineChecks = MachineChecks;
    return row;
}

} // namespace

// Every outcome in the journal's own words; the errors that were machine checks are told as
// such and not again as wrong results.
TEST(ResultLine, TellsTheOutcomeTimeAndErrorsInTheJournalsWords) {
    // Seconds are rounded to one decimal: 12.34 gives 12.3, 180.06 gives 180.1 and 0.04 gives 0.0.
    // Wrong results are the errors less the machine checks, so 2 errors with 1 machine check leave
    // 1, and 3 with 3 leave 0. A count of 1 takes the singular, and machine checks are left out
    // when there are none. A physical core of 0 drops the whole bracket, as the skipped row shows.
    const struct {
        TCoreResult Row;
        const char* Line;
    } cases[] = {
        {Row(TCoreOutcome::Passed, 60, 0, 0),
         "Core 4 (physical core 4, thread 1): passed, 60.0 s, 0 wrong results"},
        {Row(TCoreOutcome::WrongResult, 12.34, 1, 0),
         "Core 4 (physical core 4, thread 1): failed, 12.3 s, 1 wrong result"},
        {Row(TCoreOutcome::WrongResult, 180.06, 7, 0),
         "Core 4 (physical core 4, thread 1): failed, 180.1 s, 7 wrong results"},
        {Row(TCoreOutcome::MachineCheck, 3, 2, 1),
         "Core 4 (physical core 4, thread 1): machine check, 3.0 s, 1 wrong result, "
         "1 machine check"},
        {Row(TCoreOutcome::MachineCheck, 3, 3, 3),
         "Core 4 (physical core 4, thread 1): machine check, 3.0 s, 0 wrong results, "
         "3 machine checks"},
        {Row(TCoreOutcome::NotEnoughLoad, 59.9, 0, 0),
         "Core 4 (physical core 4, thread 1): not enough load, 59.9 s, 0 wrong results"},
        {Row(TCoreOutcome::Unchecked, 1, 0, 0),
         "Core 4 (physical core 4, thread 1): unchecked, 1.0 s, 0 wrong results"},
        {Row(TCoreOutcome::Stopped, 0.04, 0, 0),
         "Core 4 (physical core 4, thread 1): stopped, 0.0 s, 0 wrong results"},
        {Row(TCoreOutcome::Skipped, 0, 0, 0, 0), "Core 4: skipped, 0.0 s, 0 wrong results"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultLine(c.Row), c.Line);
}
