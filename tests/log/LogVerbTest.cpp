// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogVerb.h"
#include "platform/os/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Pins down the log levels: their ordinals, display names and one-byte size, the refusal of values
// past the last level, and the rule for which messages show. Levels are ordered by importance, so
// showing comes down to comparing two ordinals.
TEST(LogVerb, DisplayNamesAndOrdinals) {
    const struct {
        TLogVerb verb;
        int ordinal;
        const char* name;
    } levels[] = {{lvVerbose, 0, "Verbose"},   {lvHints, 1, "Hints"},
                  {lvInfos, 2, "Info"},        {lvImportant, 3, "Important"},
                  {lvWarnings, 4, "Warnings"}, {lvErrors, 5, "Errors"}};
    for (const auto& level : levels) {
        EXPECT_EQ(int(level.verb), level.ordinal);
        EXPECT_EQ(Verbosity2String(level.verb), level.name);
    }
    static_assert(sizeof(TLogVerb) == 1);
}

TEST(LogVerb, ARawValueBeyondTheLevelsIsRefused) {
    // 6 is the first value past lvErrors (5), and 255 is the largest that the one-byte enum can
    // hold.
    for (int raw : {6, 7, 255}) {
        try {
            Verbosity2String(TLogVerb(raw));
            ADD_FAILURE() << raw << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid verbosity");
        }
    }
}

TEST(LogVerb, AVerbosityShowsItsLevelAndAbove) {
    for (int verbosity = lvVerbose; verbosity <= lvErrors; ++verbosity)
        for (int level = lvVerbose; level <= lvErrors; ++level)
            EXPECT_EQ(VerbosityShows(TLogVerb(verbosity), TLogVerb(level)), level >= verbosity)
                << verbosity << " " << level;
    // Warnings is 4: Errors (5) reaches it and shows, Important (3) does not.
    EXPECT_TRUE(VerbosityShows(lvWarnings, lvErrors));
    EXPECT_FALSE(VerbosityShows(lvWarnings, lvImportant));
}

} // namespace
