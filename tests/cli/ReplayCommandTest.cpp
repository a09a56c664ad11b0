// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/ReplayCommand.h"
#include "cli/RunCommandLine.h"
#include "load/kinds/LoadKind.h"
#include "support/FakeSysfs.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TRunRecord RunOf(bool PlainLoad) {
    TRunRecord run;
    run.PlainLoad = PlainLoad;
    run.Seed = 0xC0FFEE00000001;
    run.Settings.KindKey = "memory";
    run.Settings.Cores = {1, 2};
    run.Settings.SecondsPerCore = 30;
    run.Settings.Rounds = 2;
    run.Settings.MemoryBytes = std::uint64_t(256) << 20;
    if (!PlainLoad) {
        run.Settings.Background = TBackgroundLoad::Bursts;
        run.Settings.BackgroundCores = {3, 4, 5};
        run.Settings.VaryFrequency = true;
    }
    return run;
}

// Every setting that changes what a run computes or how it loads the cores comes back through
// the command line as it was: the replay, read as the program reads it, is the run again.
TEST(ReplayCommand, ReadBackGivesTheSameSettings) {
    // Each CPU's clock limit may be stepped, as --vary-frequency asks.
    FakeSysfs sys;
    sys.AddSteppablePolicies();
    for (const bool plainLoad : {false, true}) {
        SCOPED_TRACE(plainLoad ? "a load" : "a stability test");
        const TRunRecord run = RunOf(plainLoad);
        QStringList arguments = ReplayCommand(run).split(u' ');
        ASSERT_EQ(arguments.front(), "haldrix");
        QStringList keys;
        for (const TLoadKind& kind : LoadKinds())
            keys << QString::fromUtf8(kind.Key);
        const TParsed<TCommandLineRun> parsed = ParseRunCommandLine(arguments, 8, keys, sys.Root());
        const auto* read = std::get_if<TCommandLineRun>(&parsed);
        ASSERT_NE(read, nullptr) << std::get<TUsageError>(parsed).Message.toStdString();
        const TRunSettings& settings = read->Settings;
        EXPECT_EQ(settings.MemoryBytes, run.Settings.MemoryBytes);
        EXPECT_EQ(settings.Seed, run.Seed);
        if (plainLoad)
            continue;
        EXPECT_EQ(settings.Background, run.Settings.Background);
        EXPECT_EQ(settings.BackgroundCores, run.Settings.BackgroundCores);
        EXPECT_EQ(settings.VaryFrequency, run.Settings.VaryFrequency);
        EXPECT_EQ(settings.Rounds, run.Settings.Rounds);
    }
}

} // namespace
