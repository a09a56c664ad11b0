// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunCommandLine.h"
#include "platform/os/Processors.h"
#include "support/FakeSysfs.h"

#include <gtest/gtest.h>

namespace {

// Checks how the command line options --all-at-once and --vary-frequency are read, together with
// the core lists, rounds and budgets they affect. Each line goes through Parse with a fixed number
// of cores, these two kinds and a made-up sysfs folder, so the result does not hang on the
// machine's own clock settings. The parser returns either a run, whose settings are compared, or a
// usage error, whose text must match in full. The last tests look at the word "all" and at the
// help.
const QStringList Kinds = {"spin", "int"};
constexpr int FourCores = 4;

// Puts a program name in front, as the parser expects a whole argument list.
TParsed<TCommandLineRun> Parse(const QStringList& Arguments, const QString& SysfsRoot) {
    return ParseRunCommandLine(QStringList{"haldrix"} + Arguments, FourCores, Kinds, SysfsRoot);
}

// An accepted line yields a text that no refusal uses, so a line that should have been refused
// shows up plainly in the failed comparison.
QString ErrorOf(const TParsed<TCommandLineRun>& Parsed) {
    const auto* error = std::get_if<TUsageError>(&Parsed);
    return error != nullptr ? error->Message : QStringLiteral("(accepted)");
}

// What each accepted line reads into the run, and why each refused one is refused.
TEST(AllAtOnceOptions, ReadTheirValuesAndRefuseTheRest) {
    if (Processors::Count() < FourCores)
        GTEST_SKIP() << "needs four processors";
    // Three machines to choose from: one without any frequency policy, one whose clock limit can
    // be stepped, and one whose governor is userspace and so ignores the limit.
    FakeSysfs bare;
    FakeSysfs stepping;
    stepping.AddSteppablePolicies();
    FakeSysfs userspace;
    userspace.AddSteppablePolicies("userspace");
    // Taken from the real machine, since the refusals name its first CPU, which need not be 0.
    const int firstCpu = Processors::CpuIds().front();
    const struct {
        QStringList arguments;
        // A reference, so the folders above must outlive the table.
        const FakeSysfs& sys;
        // Empty for an accepted line that names no cores; "all" is already spelled out as 1 to 4.
        QList<int> cores;   // when accepted
        // It is 60 unless a budget is shared out. With 1m and 3 rounds, all cores at once get 60 /
        // 3 = 20 s a turn, while four cores one after the other get 60 / (4 * 3) = 5 s. A budget
        // of 2 s over 3 turns leaves less than 1 s each and is refused.
        int secondsPerCore; // when accepted
        bool allAtOnce;     // when accepted
        bool varyFrequency; // when accepted
        // A text here marks the line as one to be refused; the four values before it are then not
        // looked at.
        QString message;    // when refused
    } cases[] = {
        {{"--cycle", "--all-at-once"}, bare, {}, 60, true, false, {}},
        {{"--cycle", "--cores", "all"}, bare, {1, 2, 3, 4}, 60, false, false, {}},
        {{"--cycle", "--cores", "all", "--all-at-once", "--rounds", "3", "--budget", "1m"},
         bare,
         {1, 2, 3, 4},
         20,
         true,
         false,
         {}},
        // Without all at once the budget goes over cores and rounds both.
        {{"--cycle", "--cores", "all", "--rounds", "3", "--budget", "1m"},
         bare,
         {1, 2, 3, 4},
         5,
         false,
         false,
         {}},
        {{"--cycle", "--all-at-once", "--rounds", "3", "--budget", "2"},
         bare,
         {},
         0,
         false,
         false,
         "--budget: 2 s cannot give each of 3 turns (cores times rounds) 1 s; give at least 3 s"},
        {{"--cycle", "--all-at-once=yes"},
         bare,
         {},
         0,
         false,
         false,
         "--all-at-once: takes no value"},
        {{"--cycle", "--all-at-once", "--all-at-once"},
         bare,
         {},
         0,
         false,
         false,
         "--all-at-once: given twice"},
        {{"--load", "1", "--all-at-once"},
         bare,
         {},
         0,
         false,
         false,
         "--all-at-once: only with --cycle, not with --load"},
        {{"--cycle", "--cores", "all,1"},
         bare,
         {},
         0,
         false,
         false,
         "--cores: all,1 is not a list of cores like 1,3,5-8"},
        {{"--cycle", "--cores", "ALL"},
         bare,
         {},
         0,
         false,
         false,
         "--cores: ALL is not a list of cores like 1,3,5-8"},
        {{"--load", "all"}, bare, {1, 2, 3, 4}, 60, false, false, {}},
        {{"--cycle", "--vary-frequency"}, stepping, {}, 60, false, true, {}},
        {{"--cycle", "--vary-frequency", "--cores", "2"}, stepping, {2}, 60, false, true, {}},
        {{"--cycle", "--vary-frequency"},
         bare,
         {},
         0,
         false,
         false,
         QStringLiteral("--vary-frequency: CPU %1 has no cpufreq policy (%2/devices/system/cpu/"
                        "cpu%1/cpufreq/scaling_max_freq is missing): the kernel lets no program "
                        "set its clock here")
             .arg(firstCpu)
             .arg(bare.Root())},
        {{"--cycle", "--vary-frequency"},
         userspace,
         {},
         0,
         false,
         false,
         QStringLiteral("--vary-frequency: CPU %1's governor is userspace, which holds the clock "
                        "that scaling_setspeed sets rather than following the limit")
             .arg(firstCpu)},
        {{"--cycle", "--vary-frequency=1"},
         stepping,
         {},
         0,
         false,
         false,
         "--vary-frequency: takes no value"},
        {{"--load", "1", "--vary-frequency"},
         stepping,
         {},
         0,
         false,
         false,
         "--vary-frequency: only with --cycle, not with --load"},
        {{"--load", "1", "--report", "r.json", "--metrics", "m.prom", "--format", "json"},
         bare,
         {1},
         60,
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        const TParsed<TCommandLineRun> parsed = Parse(c.arguments, c.sys.Root());
        const std::string line = c.arguments.join(' ').toStdString();
        // Refused lines end here, as they have no run to compare.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ErrorOf(parsed), c.message) << line;
            continue;
        }
        const auto* run = std::get_if<TCommandLineRun>(&parsed);
        // Stops the whole test, because the checks below would read through a null pointer; the
        // parser's own complaint is printed with it.
        ASSERT_TRUE(run) << line << ": " << ErrorOf(parsed).toStdString();
        EXPECT_EQ(run->Settings.Cores, c.cores) << line;
        EXPECT_EQ(run->Settings.SecondsPerCore, c.secondsPerCore) << line;
        EXPECT_EQ(run->Settings.AllAtOnce, c.allAtOnce) << line;
        EXPECT_EQ(run->Settings.VaryFrequency, c.varyFrequency) << line;
    }
}

// Core numbers start at 1, so a count of 2 must give 1 and 2, and a single core gives a list of
// one.
TEST(AllAtOnceOptions, AllIsEveryCoreOfTheMachine) {
    for (const int count : {1, 2, 7}) {
        const TParsed<QList<int>> cores = ParseCoreList("all", count);
        // Has to hold before std::get below, which throws if the parser returned an error instead.
        ASSERT_TRUE(std::holds_alternative<QList<int>>(cores));
        QList<int> every;
        for (int core = 1; core <= count; ++core)
            every << core;
        EXPECT_EQ(std::get<QList<int>>(cores), every) << count;
    }
}

TEST(AllAtOnceOptions, TheHelpTellsOfEachOption) {
    const QString help = RunCommandLineHelp();
    // Only the presence of each name is checked, so the wording of the help can change freely.
    for (const char* option : {"--all-at-once", "--vary-frequency"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // The synopsis is held to its exact text here: --load needs its list, while --kind may be left
    // out.
    EXPECT_TRUE(RunCommandLineSynopsis().contains("--load LIST [--kind K]"));
}

} // namespace
