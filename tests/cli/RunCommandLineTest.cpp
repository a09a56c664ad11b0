// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunCommandLine.h"
#include "platform/os/Processors.h"
#include "support/FakeSysfs.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace std::chrono_literals;

// Checks how the command line becomes a TCommandLineRun or a one-line usage error, mostly with
// tables of arguments and the exact outcome. Core lists and durations are tested on their own
// first, then through the options that use them. Most option tests go through Parse, which fixes
// the processor count, the load kinds and a fake sysfs, so that the messages do not depend on the
// machine. ErrorOf turns a result into text that can be compared with the message expected. The
// last test compares the help text with the synopsis.
const QStringList Kinds = {"spin", "int", "sse2", "avx2", "avx512"};
// The processor count that Parse passes by default, whatever the machine has. It is why so many
// messages below end in "(1-2)" and why core 3 is refused.
constexpr int TwoCores = 2;

// This machine's CPUs as sysfs lists them: `Siblings` gives each one's thread_siblings_list,
// nothing for none.
void PlayTopology(FakeSysfs& Sys, const std::function<QByteArray(int Cpu)>& Siblings) {
    // The fake folders carry the ids of this machine's real CPUs, which need not be consecutive,
    // because only the topology is played and the ids still come from Processors.
    for (const int cpu : Processors::CpuIds()) {
        const QString folder = QStringLiteral("devices/system/cpu/cpu%1/topology/").arg(cpu);
        Sys.Write(folder + "physical_package_id", "0\n");
        // Pairs ids 0 and 1, 2 and 3 and so on, whatever Siblings answers. A test that wants
        // another grouping gives it through thread_siblings_list alone.
        Sys.Write(folder + "core_id", QByteArray::number(cpu / 2) + '\n');
        // An empty answer leaves the file out altogether, which stands for a kernel that does not
        // tell the siblings; an empty file would be another case.
        if (const QByteArray list = Siblings(cpu); !list.isEmpty())
            Sys.Write(folder + "thread_siblings_list", list + '\n');
    }
}

// Two hardware threads to each physical core, whatever this machine has: --threads 2 is
// accepted.
const FakeSysfs& PairedThreads() {
    // Built at the first call and kept until the process ends, so the root path that Parse takes
    // from it stays valid for all the tests and the files are written once.
    static const FakeSysfs* sys = [] {
        auto* paired = new FakeSysfs;
        const std::vector<int> cpus = Processors::CpuIds();
        PlayTopology(*paired, [&](int Cpu) {
            // Pairs by position in the list, not by id, so that gaps in the ids do no harm.
            // Clearing the lowest bit gives the first position of the pair: with CPUs 0, 2 and 5,
            // CPU 2 at position 1 goes back to 0 and gets "0,2". CPU 5 at position 2 has no
            // partner, as 3 is past the end, and gets "5" alone.
            const size_t first = size_t(std::ranges::find(cpus, Cpu) - cpus.begin()) & ~size_t(1);
            return first + 1 < cpus.size()
                       ? QByteArray::number(cpus[first]) + ',' + QByteArray::number(cpus[first + 1])
                       : QByteArray::number(Cpu);
        });
        return paired;
    }();
    return *sys;
}

// Parses the arguments as a user would type them after the program's name, which is put in front
// here because the parser expects it. A test that needs other cores or another topology overrides
// the last two parameters; the default topology is the one that lets --threads 2 through.
TParsed<TCommandLineRun> Parse(const QStringList& Arguments, int ProcessorCount = TwoCores,
                               const QString& SysfsRoot = PairedThreads().Root()) {
    return ParseRunCommandLine(QStringList{"haldrix"} + Arguments, ProcessorCount, Kinds,
                               SysfsRoot);
}

// Gives the message of a refusal, or "(accepted)" when there is none. A test that expects a
// refusal can then compare text directly, and a wrongly accepted line shows up as a readable
// mismatch instead of an exception from std::get.
QString ErrorOf(const TParsed<TCommandLineRun>& Parsed) {
    const auto* error = std::get_if<TUsageError>(&Parsed);
    return error != nullptr ? error->Message : QStringLiteral("(accepted)");
}

// The order and the overlaps of what is typed leave no trace: "8,1,3-4,2-3" names core 3 twice and
// comes back as 1,2,3,4,8. A range may have equal ends, as in "4-4", and leading zeros keep a
// number decimal, so "007" is core 7.
TEST(CoreList, ReadsRangesAscendingAndEachCoreOnce) {
    const struct {
        const char* text;
        int processors;
        QList<int> cores;
    } cases[] = {
        {"1,3,5-8", 8, {1, 3, 5, 6, 7, 8}},
        {"8,1,3-4,2-3", 8, {1, 2, 3, 4, 8}},
        {"2,2,2", 2, {2}},
        {"4-4", 4, {4}},
        {"1-16", 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"007", 8, {7}},
    };
    for (const auto& c : cases) {
        const TParsed<QList<int>> parsed = ParseCoreList(c.text, c.processors);
        // Must be an ASSERT, as std::get below throws on the wrong alternative. The std::get in
        // the message is evaluated only when the check has failed, and so only when there is an
        // error to read.
        ASSERT_TRUE(std::holds_alternative<QList<int>>(parsed))
            << c.text << ": " << std::get<TUsageError>(parsed).Message.toStdString();
        EXPECT_EQ(std::get<QList<int>>(parsed), c.cores) << c.text;
    }
}

// Three refusals are told apart: a core outside 1 to the processor count, a range written
// backwards, and text that is no list. A range is refused by its end that does not exist, so
// "1-2000000000" names core 2000000000. A number too long for 64 bits is still told as a missing
// core, with its digits as typed. Spaces, signs, empty items and digits outside ASCII make the
// text no list, and an empty text has a message of its own.
TEST(CoreList, RefusesWhatIsNoListOfThisMachinesCores) {
    const struct {
        const char* text;
        int processors;
        const char* message;
    } cases[] = {
        {"0", 8, "core 0 is not on this machine (1-8)"},
        {"9", 8, "core 9 is not on this machine (1-8)"},
        {"0-3", 8, "core 0 is not on this machine (1-8)"},
        {"2", 1, "core 2 is not on this machine (1)"},
        {"1-2000000000", 4, "core 2000000000 is not on this machine (1-4)"},
        {"99999999999999999999", 4, "core 99999999999999999999 is not on this machine (1-4)"},
        {"8-5", 8, "8-5 runs backwards; write 5-8"},
        {"", 8, "the list of cores is empty; give one like 1,3,5-8"},
        {"1,,3", 8, "1,,3 is not a list of cores like 1,3,5-8"},
        {"1,", 8, "1, is not a list of cores like 1,3,5-8"},
        {",1", 8, ",1 is not a list of cores like 1,3,5-8"},
        {"1, 2", 8, "1, 2 is not a list of cores like 1,3,5-8"},
        {" 1", 8, " 1 is not a list of cores like 1,3,5-8"},
        {"+1", 8, "+1 is not a list of cores like 1,3,5-8"},
        {"-3", 8, "-3 is not a list of cores like 1,3,5-8"},
        {"1-", 8, "1- is not a list of cores like 1,3,5-8"},
        {"1-2-3", 8, "1-2-3 is not a list of cores like 1,3,5-8"},
        {"1;2", 8, "1;2 is not a list of cores like 1,3,5-8"},
        {"\u0661", 8, "\u0661 is not a list of cores like 1,3,5-8"},
    };
    for (const auto& c : cases) {
        // The table holds UTF-8 because one case is a digit that is not ASCII; the text and its
        // message are decoded alike so that they can match.
        const TParsed<QList<int>> parsed = ParseCoreList(QString::fromUtf8(c.text), c.processors);
        ASSERT_TRUE(std::holds_alternative<TUsageError>(parsed)) << c.text;
        EXPECT_EQ(std::get<TUsageError>(parsed).Message, QString::fromUtf8(c.message));
    }
}

// A bare number is seconds, and the parts of a sum are added up: "1h30m" is 3600 + 1800 = 5400 s.
// A part may exceed its unit, so "90m90s" is 5400 + 90 = 5490 s. A fraction is accepted when the
// result is whole: 0.0025 h is exactly 9 s. The limit is what fits in signed 64-bit milliseconds:
// 9223372036854775 s, which is also 2562047788015 h (9223372036854000 s) plus 775 s.
TEST(Duration, ReadsSecondsMinutesHoursTheirSumsAndFractions) {
    const struct {
        const char* text;
        std::chrono::seconds duration;
    } cases[] = {
        {"90", 90s},
        {"90s", 90s},
        {"10m", 600s},
        {"2h", 7200s},
        {"1", 1s},
        {"0010m", 600s},
        {"1h30m", 5400s},
        {"2m30s", 150s},
        {"1h0m1s", 3601s},
        {"1h1s", 3601s},
        {"0h0m1s", 1s},
        {"25h", 90000s},
        {"90m90s", 5490s},
        {"1.5h", 5400s},
        {"1.25m", 75s},
        {"0.5m", 30s},
        {"0.1m", 6s},
        {"1.50h", 5400s},
        {"2.0s", 2s},
        {"1.000000000000000000000000h", 3600s},
        {"90.0", 90s},
        {"0.0025h", 9s}, // the longest fraction that still makes whole seconds
        {"1.5h30m", 7200s},
        // The most that still counts in 64-bit milliseconds.
        {"9223372036854775", 9223372036854775s},
        {"2562047788015h", 2562047788015h},
        {"2562047788015h775s", 9223372036854775s},
    };
    for (const auto& c : cases) {
        const TParsed<std::chrono::seconds> parsed = ParseDuration(c.text);
        ASSERT_TRUE(std::holds_alternative<std::chrono::seconds>(parsed))
            << c.text << ": " << std::get<TUsageError>(parsed).Message.toStdString();
        // Compared exactly, to the second, even at the largest values; a parser that went through
        // floating point could be a second off there.
        EXPECT_EQ(std::get<std::chrono::seconds>(parsed), c.duration) << c.text;
    }
}

// Four refusals are told apart: no time at all, text that is no duration, a part of a second left
// over, and too much to count. Units must go from large to small, each at most once, so "30m1h"
// and "1h1h" are no durations; once a unit is given the last number needs one too, which refuses
// "1h30". "1.01m" is 60.6 s and "0.00025h" 0.9 s, so neither is whole. "153722867280913m" is
// 9223372036854780 s, just 5 s past the limit.
TEST(Duration, RefusesNoTimeJunkPartsOfSecondsAndWhatCannotBeCounted) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0", "0 is no time at all; give a duration above zero"},
        {"0h", "0h is no time at all; give a duration above zero"},
        {"0h0m0s", "0h0m0s is no time at all; give a duration above zero"},
        {"0.0m", "0.0m is no time at all; give a duration above zero"},
        {"-5", "-5 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"", " is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"h", "h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"hms", "hms is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"10 m", "10 m is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1h 30m", "1h 30m is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {" 10", " 10 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"10M", "10M is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1H30M", "1H30M is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"10mm", "10mm is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1d", "1d is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"30m1h", "30m1h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1h1h", "1h1h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1h30", "1h30 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1m30s5", "1m30s5 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1,5h", "1,5h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {".5h", ".5h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"5.h", "5.h is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1.2.3s", "1.2.3s is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"+5m", "+5m is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1e3", "1e3 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"\u0661m", "\u0661m is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {"1.5s", "1.5s is not a whole number of seconds"},
        {"1.5", "1.5 is not a whole number of seconds"},
        {"1.01m", "1.01m is not a whole number of seconds"},
        {"0.00025h", "0.00025h is not a whole number of seconds"},
        {"0.00001h", "0.00001h is not a whole number of seconds"},
        {"1h0.5s", "1h0.5s is not a whole number of seconds"},
        {"9223372036854776", "9223372036854776 is longer than this program can count"},
        {"2562047788016h", "2562047788016h is longer than this program can count"},
        {"153722867280913m", "153722867280913m is longer than this program can count"},
        {"2562047788015h776s", "2562047788015h776s is longer than this program can count"},
        {"99999999999999999999", "99999999999999999999 is longer than this program can count"},
        {"99999999999999999999h", "99999999999999999999h is longer than this program can count"},
    };
    for (const auto& c : cases) {
        const TParsed<std::chrono::seconds> parsed = ParseDuration(c.text);
        ASSERT_TRUE(std::holds_alternative<TUsageError>(parsed)) << c.text;
        // Messages repeat the text as typed, so that of the empty text begins with a space.
        EXPECT_EQ(std::get<TUsageError>(parsed).Message, QString::fromUtf8(c.message));
    }
}

// These are options of Qt itself, which the window passes on. They come with one dash or two, with
// the value after "=" or as the next argument, and -reverse takes none. The parser has to know
// which ones take a value, or "offscreen" and "xcb" would look like stray arguments. Without a
// mode the result is None, not an error.
TEST(RunCommandLine, WithoutAModeTheWindowOpensWithItsOwnArgumentsOnly) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"-platform", "offscreen"}, QStringList{"--platform", "xcb"},
          QStringList{"-style=fusion", "-reverse", "-qwindowgeometry", "800x600+0+0"},
          QStringList{"-display", ":1", "-stylesheet", "a.qss", "-session", "s1"}}) {
        const TParsed<TCommandLineRun> parsed = Parse(arguments);
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << arguments.join(' ').toStdString() << ": " << ErrorOf(parsed).toStdString();
        EXPECT_EQ(std::get<TCommandLineRun>(parsed).Mode, TCommandLineRun::None);
    }
}

// A misspelt mode would open the window and say nothing.
TEST(RunCommandLine, AnUnknownOptionOrAStrayArgumentIsRefusedEvenForTheWindow) {
    // A near miss gets a suggestion, and one too far from any option gets "(see --help)". The
    // value is left out of the message, so "--lod=1,2" is told as --lod. "fusion" after -reverse
    // is a stray argument because -reverse takes no value. Once a mode is given, the same
    // misspelling --cylce is told as no option of that mode, without a suggestion.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--cylce"}, "unknown option --cylce; did you mean --cycle?"},
        {{"-cycle"}, "unknown option -cycle; did you mean --cycle?"},
        {{"--lod=1,2"}, "unknown option --lod; did you mean --load?"},
        {{"--summarise", "reports"}, "unknown option --summarise; did you mean --summarize?"},
        {{"--unknown"}, "unknown option --unknown (see --help)"},
        {{"--"}, "unknown option -- (see --help)"},
        {{"-platform", "offscreen", "--cylce"}, "unknown option --cylce; did you mean --cycle?"},
        {{"file.txt"}, "unexpected argument file.txt (see --help)"},
        {{"-platform", "offscreen", "file.txt"}, "unexpected argument file.txt (see --help)"},
        {{"-reverse", "fusion"}, "unexpected argument fusion (see --help)"},
        // The window's argument takes no option of the modes for its value.
        {{"-platform", "--cycle"}, "-platform: not an option of --cycle (see --help)"},
        {{"--cycle", "--cylce"}, "--cylce: not an option of --cycle (see --help)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Parse(c.arguments)), c.message) << c.arguments.join(' ').toStdString();
}

// The run would say "both threads of each physical core", and its report "threads": 2, of turns
// that load one thread.
TEST(RunCommandLine, TwoThreadsAreRefusedWhereNoCoreTestedHasASecond) {
    // Core numbers count from 1 and this list from 0, so core 2 runs on cpus[1]. The topologies
    // below index up to cpus[2], hence the three processors.
    const std::vector<int> cpus = Processors::CpuIds();
    if (cpus.size() < 3)
        GTEST_SKIP() << "needs three processors";
    // Each CPU lists only itself: the machine has one hardware thread to a physical core.
    const auto alone = [](int Cpu) {
        return QByteArray::number(Cpu);
    };
    // No sibling list at all. The core_id files are still there, yet the refusal expected is that
    // the kernel does not tell, so core_id must not be taken as a substitute.
    const auto unknown = [](int) {
        return QByteArray();
    };
    // The CPUs of cores 2 and 3 share a physical core; core 1's has one of its own.
    const auto oneShared = [&](int Cpu) {
        // With CPUs 0, 1 and 2, CPU 0 lists "0" while CPUs 1 and 2 both list "1,2". This goes
        // against core_id, which pairs 0 with 1, so refusing core 1 shows that the sibling list
        // decides.
        return Cpu == cpus[1] || Cpu == cpus[2]
                   ? QByteArray::number(cpus[1]) + ',' + QByteArray::number(cpus[2])
                   : QByteArray::number(Cpu);
    };
    // One tested core with a second thread is enough: "1,3" passes through core 3 although core 1
    // stands alone. The sibling need not be tested itself, as core 2 passes without core 3 in the
    // list. The refusal names --cores when it was given, since another choice of cores may help,
    // and otherwise speaks of the whole machine.
    const struct {
        std::function<QByteArray(int)> siblings;
        QStringList more;
        const char* message; // empty: accepted
    } cases[] = {
        {alone,
         {},
         "--threads: 2 needs a physical core with two hardware threads, but each physical core "
         "here has one that Haldrix may use"},
        {alone,
         {"--cores", "1,2"},
         "--threads: 2 needs a physical core with two hardware threads, but the physical core of "
         "each of --cores 1,2 has one that Haldrix may use"},
        {unknown,
         {},
         "--threads: 2 needs to know which hardware threads share a physical core, but the kernel "
         "does not tell"},
        {oneShared,
         {"--cores", "1"},
         "--threads: 2 needs a physical core with two hardware threads, but the physical core of "
         "each of --cores 1 has one that Haldrix may use"},
        {oneShared, {"--cores", "1,3"}, ""},
        {oneShared, {"--cores", "2"}, ""},
        {oneShared, {}, ""},
    };
    for (const auto& c : cases) {
        // A new tree for each case: the unknown topology writes no sibling lists, so those left
        // from the case before would be read in its place.
        FakeSysfs sys;
        PlayTopology(sys, c.siblings);
        const QStringList arguments = QStringList{"--cycle", "--threads", "2"} + c.more;
        // Three processors instead of the default two, so that core 3 exists; the root is the tree
        // just written.
        const TParsed<TCommandLineRun> parsed = Parse(arguments, 3, sys.Root());
        const std::string name = arguments.join(' ').toStdString();
        if (*c.message == 0) {
            ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
                << name << ": " << ErrorOf(parsed).toStdString();
            EXPECT_EQ(std::get<TCommandLineRun>(parsed).Settings.ThreadsPerCore, 2) << name;
        } else {
            EXPECT_EQ(ErrorOf(parsed), c.message) << name;
        }
        // One thread a core asks for nothing that the machine lacks.
        EXPECT_TRUE(std::holds_alternative<TCommandLineRun>(
            Parse(QStringList{"--cycle", "--threads", "1"} + c.more, 3, sys.Root())))
            << name;
    }
}

// Settings that --cycle leaves alone keep these values, and the budget test further down counts on
// the 3 rounds.
TEST(RunCommandLine, CycleTakesTheWindowsDefaults) {
    const TParsed<TCommandLineRun> parsed = Parse({"--cycle"});
    ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed)) << ErrorOf(parsed).toStdString();
    const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
    EXPECT_EQ(run.Mode, TCommandLineRun::Cycle);
    EXPECT_EQ(run.Settings.KindKey, "") << "the mode chooses its default";
    EXPECT_EQ(run.Settings.SecondsPerCore, 60);
    EXPECT_EQ(run.Settings.Rounds, 3);
    // An empty list means that no cores were named. The budget then counts every processor: 8 of
    // them and 3 rounds make 24 turns.
    EXPECT_TRUE(run.Settings.Cores.isEmpty());
    EXPECT_FALSE(run.Settings.StopOnError);
    EXPECT_TRUE(run.ReportPath.isEmpty());
    // Empty optionals, not zeros: a load without an end and a run without a drill have to be told
    // apart from ones with a value.
    EXPECT_FALSE(run.For.has_value());
    EXPECT_FALSE(run.DrillCore.has_value());
    EXPECT_EQ(run.Settings.ThreadsPerCore, 1);
    EXPECT_EQ(run.Settings.IdleSeconds, 0);
    EXPECT_EQ(run.Settings.Pattern, TLoadPattern::Steady);
}

// Both lists must give the same run. The second one puts --cycle after other options, so an option
// can be judged against its mode only when the whole line has been read. Several values sit on
// their limits: 1 second, 1000 rounds and 600 seconds of idling. Two threads pass because Parse
// plays a machine with paired threads.
TEST(RunCommandLine, CycleReadsEveryOptionInEitherSpelling) {
    for (const QStringList& arguments :
         {QStringList{"--cycle",
                      "--kind",
                      "avx2",
                      "--seconds",
                      "1",
                      "--rounds",
                      "1000",
                      "--cores",
                      "2,1",
                      "--stop-on-error",
                      "--report",
                      "/tmp/run report.json",
                      "--drill-error",
                      "2",
                      "--threads",
                      "2",
                      "--idle",
                      "600",
                      "--pattern",
                      "bursts"},
          QStringList{"--drill-error=2", "--report=/tmp/run report.json", "--stop-on-error",
                      "--cores=1-2", "--rounds=1000", "--seconds=1", "--kind=avx2", "--cycle",
                      "--idle=600", "--threads=2", "--pattern=bursts"}}) {
        const TParsed<TCommandLineRun> parsed = Parse(arguments);
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << ErrorOf(parsed).toStdString();
        const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
        EXPECT_EQ(run.Mode, TCommandLineRun::Cycle);
        EXPECT_EQ(run.Settings.KindKey, "avx2");
        EXPECT_EQ(run.Settings.SecondsPerCore, 1);
        EXPECT_EQ(run.Settings.Rounds, 1000);
        // "2,1" in the first spelling and "1-2" in the second both come back ascending.
        EXPECT_EQ(run.Settings.Cores, (QList<int>{1, 2}));
        EXPECT_TRUE(run.Settings.StopOnError);
        // The space belongs to the path: arguments arrive already split and are not split again.
        EXPECT_EQ(run.ReportPath, "/tmp/run report.json");
        // Compares an optional with a number, so an absent drill core fails here as well.
        EXPECT_EQ(run.DrillCore, 2);
        EXPECT_EQ(run.Settings.ThreadsPerCore, 2);
        EXPECT_EQ(run.Settings.IdleSeconds, 600);
        EXPECT_EQ(run.Settings.Pattern, TLoadPattern::Bursts);
    }
}

// Each order in either spelling; any other word, or the option outside --cycle, is bad usage
// (exit status 2) that names what it allows.
TEST(RunCommandLine, OrderTakesAscendingSpreadOrRandom) {
    // The words are matched by case, so "Spread" is refused like "shuffle". "--order=" with
    // nothing after it counts as a missing value and gets the same message as "--order" at the end
    // of the line. Without the option the order is ascending.
    const struct {
        QStringList Arguments;
        std::optional<TTurnOrder> Order; // none: refused with `Message`
        const char* Message;
    } cases[] = {
        {{"--cycle"}, TTurnOrder::Ascending, ""},
        {{"--cycle", "--order", "ascending"}, TTurnOrder::Ascending, ""},
        {{"--cycle", "--order", "spread"}, TTurnOrder::Spread, ""},
        {{"--cycle", "--order=random"}, TTurnOrder::Random, ""},
        {{"--order", "spread", "--cycle", "--threads", "2"}, TTurnOrder::Spread, ""},
        {{"--cycle", "--order", "Spread"},
         std::nullopt,
         "--order: Spread is not ascending, spread or random"},
        {{"--cycle", "--order", "shuffle"},
         std::nullopt,
         "--order: shuffle is not ascending, spread or random"},
        {{"--cycle", "--order="},
         std::nullopt,
         "--order: needs a value, ascending, spread or random"},
        {{"--cycle", "--order"},
         std::nullopt,
         "--order: needs a value, ascending, spread or random"},
        {{"--cycle", "--order", "spread", "--order", "random"},
         std::nullopt,
         "--order: given twice"},
        {{"--load", "1", "--order", "spread"},
         std::nullopt,
         "--order: only with --cycle, not with --load"},
    };
    for (const auto& c : cases) {
        const std::string name = c.Arguments.join(' ').toStdString();
        const TParsed<TCommandLineRun> parsed = Parse(c.Arguments);
        // An absent order marks a refusal, and the rest of the loop body is then skipped, as there
        // is no run to look into.
        if (!c.Order) {
            EXPECT_EQ(ErrorOf(parsed), c.Message) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << name << ": " << ErrorOf(parsed).toStdString();
        EXPECT_EQ(std::get<TCommandLineRun>(parsed).Settings.Order, *c.Order) << name;
    }
}

// Each background and the cores that carry it, and the hops pattern; any other word or core,
// or the options outside --cycle, is bad usage (exit status 2).
TEST(RunCommandLine, BackgroundTakesItsLoadAndCoresAndPatternTakesHops) {
    // Choosing a background does not fill in its cores: without --background-cores the list stays
    // empty, while "all" is spelt out as every core, here 1 and 2. The value of --background-cores
    // goes by the rules of any core list, with the option's name put before the message. Hops is a
    // pattern, not a background, so --load takes it too.
    const struct {
        QStringList Arguments;
        TBackgroundLoad Background;
        QList<int> Cores;
        TLoadPattern Pattern;
        const char* Message; // empty: accepted
    } cases[] = {
        {{"--cycle"}, TBackgroundLoad::None, {}, TLoadPattern::Steady, ""},
        {{"--cycle", "--background", "none"}, TBackgroundLoad::None, {}, TLoadPattern::Steady, ""},
        {{"--cycle", "--background", "light"},
         TBackgroundLoad::Light,
         {},
         TLoadPattern::Steady,
         ""},
        {{"--cycle", "--background=bursts"}, TBackgroundLoad::Bursts, {}, TLoadPattern::Steady, ""},
        {{"--cycle", "--background", "full", "--background-cores", "2"},
         TBackgroundLoad::Full,
         {2},
         TLoadPattern::Steady,
         ""},
        {{"--cycle", "--background-cores=all", "--background", "light"},
         TBackgroundLoad::Light,
         {1, 2},
         TLoadPattern::Steady,
         ""},
        {{"--cycle", "--pattern", "hops"}, TBackgroundLoad::None, {}, TLoadPattern::Hops, ""},
        {{"--load", "1-2", "--pattern=hops"}, TBackgroundLoad::None, {}, TLoadPattern::Hops, ""},
        {{"--cycle", "--background", "Full"},
         {},
         {},
         {},
         "--background: Full is not none, light, bursts or full"},
        {{"--cycle", "--background", "half"},
         {},
         {},
         {},
         "--background: half is not none, light, bursts or full"},
        {{"--cycle", "--background"},
         {},
         {},
         {},
         "--background: needs a value, none, light, bursts or full"},
        {{"--cycle", "--background", "light", "--background", "full"},
         {},
         {},
         {},
         "--background: given twice"},
        {{"--load", "1", "--background", "full"},
         {},
         {},
         {},
         "--background: only with --cycle, not with --load"},
        {{"--cycle", "--background-cores", "3"},
         {},
         {},
         {},
         "--background-cores: core 3 is not on this machine (1-2)"},
        {{"--cycle", "--background-cores", "x"},
         {},
         {},
         {},
         "--background-cores: x is not a list of cores like 1,3,5-8"},
        {{"--load", "1", "--background-cores", "2"},
         {},
         {},
         {},
         "--background-cores: only with --cycle, not with --load"},
        {{"--cycle", "--pattern", "Hops"},
         {},
         {},
         {},
         "--pattern: Hops is not steady, bursts or hops"},
    };
    for (const auto& c : cases) {
        const std::string name = c.Arguments.join(' ').toStdString();
        const TParsed<TCommandLineRun> parsed = Parse(c.Arguments);
        // Refused cases hold empty braces for the three settings; they are placeholders that are
        // not compared, because the loop goes on after the message.
        if (*c.Message != '\0') {
            EXPECT_EQ(ErrorOf(parsed), c.Message) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << name << ": " << ErrorOf(parsed).toStdString();
        const TRunSettings& settings = std::get<TCommandLineRun>(parsed).Settings;
        EXPECT_EQ(settings.Background, c.Background) << name;
        EXPECT_EQ(settings.BackgroundCores, c.Cores) << name;
        EXPECT_EQ(settings.Pattern, c.Pattern) << name;
    }
}

// --load brings its cores as its own value, read like --cores, so "2,1" comes back as 1,2. The
// drilled core has to be one of them.
TEST(RunCommandLine, LoadTakesItsCoresKindAndDuration) {
    const TParsed<TCommandLineRun> parsed =
        Parse({"--load", "2,1", "--kind", "int", "--for", "10m", "--drill-error", "1"});
    ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed)) << ErrorOf(parsed).toStdString();
    const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
    EXPECT_EQ(run.Mode, TCommandLineRun::Load);
    EXPECT_EQ(run.Settings.Cores, (QList<int>{1, 2}));
    EXPECT_EQ(run.Settings.KindKey, "int");
    // 10m is 600 s, compared as an optional so that an absent time fails too.
    EXPECT_EQ(run.For, std::optional(600s));
    EXPECT_EQ(run.DrillCore, 1);

    const TParsed<TCommandLineRun> endless = Parse({"--load", "2"});
    ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(endless)) << ErrorOf(endless).toStdString();
    // Without --for the time stays absent. It cannot be mistaken for zero, since --for refuses a
    // duration of zero.
    EXPECT_FALSE(std::get<TCommandLineRun>(endless).For.has_value());
}

// --for, --budget and --idle read one duration syntax; each refusal names the option and its value.
TEST(RunCommandLine, ForBudgetAndIdleTakeCompoundDurations) {
    // Tells which member of the result receives the seconds. The budget has no entry of its own,
    // as it is checked through the seconds per core that it works out to.
    enum TField { For, SecondsPerCore, Idle };
    // A budget is shared by 2 cores times 1 round: 1h30m is 5400 s, so each turn gets 2700 s, and
    // 2m30s gives 150 / 2 = 75 s. --idle differs from the other two in taking zero and in ending
    // at 600 s, so 10m passes and 10m1s does not. Its text is read as a duration before the range
    // is looked at: junk, fractions and overflow get the messages of a duration, not that of the
    // range.
    const struct {
        QStringList arguments;
        TField field;
        qint64 seconds; // -1: refused with `message`
        const char* message;
    } cases[] = {
        {{"--load", "1", "--for", "1h30m"}, For, 5400, nullptr},
        {{"--load", "1", "--for=2m30s"}, For, 150, nullptr},
        {{"--load", "1", "--for", "90s"}, For, 90, nullptr},
        {{"--load", "1", "--for", "1.5h"}, For, 5400, nullptr},
        {{"--load", "1", "--for", "1h30"},
         For,
         -1,
         "--for: 1h30 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--load", "1", "--for", "0.5s"}, For, -1, "--for: 0.5s is not a whole number of seconds"},
        {{"--load", "1", "--for", "0m0s"},
         For,
         -1,
         "--for: 0m0s is no time at all; give a duration above zero"},
        // Two cores and one round: each turn gets half.
        {{"--cycle", "--rounds", "1", "--budget", "1h30m"}, SecondsPerCore, 2700, nullptr},
        {{"--cycle", "--rounds", "1", "--budget=1.5h"}, SecondsPerCore, 2700, nullptr},
        {{"--cycle", "--rounds", "1", "--budget", "2m30s"}, SecondsPerCore, 75, nullptr},
        {{"--cycle", "--rounds", "1", "--budget", "1h30m0.5s"},
         SecondsPerCore,
         -1,
         "--budget: 1h30m0.5s is not a whole number of seconds"},
        {{"--cycle", "--rounds", "1", "--budget", "90 s"},
         SecondsPerCore,
         -1,
         "--budget: 90 s is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--cycle", "--idle", "2m30s"}, Idle, 150, nullptr},
        {{"--cycle", "--idle", "10m"}, Idle, 600, nullptr},
        {{"--cycle", "--idle=0.5m"}, Idle, 30, nullptr},
        {{"--cycle", "--idle", "45"}, Idle, 45, nullptr},
        {{"--cycle", "--idle", "0"}, Idle, 0, nullptr},
        {{"--cycle", "--idle", "0s"}, Idle, 0, nullptr},
        {{"--cycle", "--idle", "10m1s"},
         Idle,
         -1,
         "--idle: 10m1s is not a duration from 0 to 600 s, like 30, 90s or 2m30s"},
        {{"--cycle", "--idle", "1h"},
         Idle,
         -1,
         "--idle: 1h is not a duration from 0 to 600 s, like 30, 90s or 2m30s"},
        {{"--cycle", "--idle", "1.5s"}, Idle, -1, "--idle: 1.5s is not a whole number of seconds"},
        {{"--cycle", "--idle", "5 m"},
         Idle,
         -1,
         "--idle: 5 m is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--cycle", "--idle", "99999999999999999999s"},
         Idle,
         -1,
         "--idle: 99999999999999999999s is longer than this program can count"},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(' ').toStdString();
        const TParsed<TCommandLineRun> parsed = Parse(c.arguments);
        // No accepted case is negative, and zero is a real value for --idle, so -1 is what can
        // mark a refusal.
        if (c.seconds < 0) {
            EXPECT_EQ(ErrorOf(parsed), c.message) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << name << ": " << ErrorOf(parsed).toStdString();
        const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
        // One table serves three options, so the field picks the member to compare.
        switch (c.field) {
        case For:
            EXPECT_EQ(run.For, std::optional(std::chrono::seconds(c.seconds))) << name;
            break;
        case SecondsPerCore:
            EXPECT_EQ(run.Settings.SecondsPerCore, c.seconds) << name;
            break;
        case Idle:
            EXPECT_EQ(run.Settings.IdleSeconds, c.seconds) << name;
            break;
        }
    }
}

// Each refusal is one line that starts with the argument it refuses.
TEST(RunCommandLine, BadValuesNameTheArgumentAndWhatItAllows) {
    // Numbers are tried just outside their limits: 0 and 86401 for --seconds, 0 and 1001 for
    // --rounds, 0 and 3 for --threads. --drill-error has three refusals: no number, a core that
    // the machine lacks, and a core that exists but is not tested in this run. "-1" is out of
    // range for --seconds but no duration at all for --idle, because a duration has no sign. Kinds
    // and patterns are matched by case.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--cycle", "--cores", "0"}, "--cores: core 0 is not on this machine (1-2)"},
        {{"--cycle", "--cores", "99"}, "--cores: core 99 is not on this machine (1-2)"},
        {{"--cycle", "--cores", "2-1"}, "--cores: 2-1 runs backwards; write 1-2"},
        {{"--cycle", "--seconds", "-1"}, "--seconds: -1 is not a whole number from 1 to 86400"},
        {{"--cycle", "--seconds", "0"}, "--seconds: 0 is not a whole number from 1 to 86400"},
        {{"--cycle", "--seconds", "86401"},
         "--seconds: 86401 is not a whole number from 1 to 86400"},
        {{"--cycle", "--seconds", "1e3"}, "--seconds: 1e3 is not a whole number from 1 to 86400"},
        {{"--cycle", "--seconds", "99999999999999999999"},
         "--seconds: 99999999999999999999 is not a whole number from 1 to 86400"},
        {{"--cycle", "--rounds", "0"}, "--rounds: 0 is not a whole number from 1 to 1000"},
        {{"--cycle", "--rounds", "1001"}, "--rounds: 1001 is not a whole number from 1 to 1000"},
        {{"--cycle", "--kind", "nope"}, "--kind: nope is not one of spin, int, sse2, avx2, avx512"},
        {{"--cycle", "--kind", "SPIN"}, "--kind: SPIN is not one of spin, int, sse2, avx2, avx512"},
        {{"--load", "1", "--for", "0"}, "--for: 0 is no time at all; give a duration above zero"},
        {{"--load", "1", "--for", "1y"},
         "--for: 1y is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--load", "3"}, "--load: core 3 is not on this machine (1-2)"},
        {{"--cycle", "--drill-error", "3"}, "--drill-error: core 3 is not on this machine (1-2)"},
        {{"--cycle", "--drill-error", "x"}, "--drill-error: x is not a core number (1-2)"},
        {{"--cycle", "--cores", "1", "--drill-error", "2"},
         "--drill-error: core 2 is not among the cores tested (1)"},
        {{"--load", "2", "--drill-error", "1"},
         "--drill-error: core 1 is not among the cores tested (2)"},
        {{"--cycle", "--threads", "0"}, "--threads: 0 is not 1 or 2"},
        {{"--cycle", "--threads", "3"}, "--threads: 3 is not 1 or 2"},
        {{"--cycle", "--idle", "601"},
         "--idle: 601 is not a duration from 0 to 600 s, like 30, 90s or 2m30s"},
        {{"--cycle", "--idle", "-1"},
         "--idle: -1 is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--load", "1", "--idle", "5"}, "--idle: only with --cycle, not with --load"},
        {{"--load", "1", "--threads", "2"}, "--threads: only with --cycle, not with --load"},
        {{"--cycle", "--pattern", "Bursts"}, "--pattern: Bursts is not steady, bursts or hops"},
        {{"--load", "1", "--pattern", "pulse"}, "--pattern: pulse is not steady, bursts or hops"},
    };
    // ErrorOf gives "(accepted)" for a line that got through, so a limit that has become too loose
    // fails here with its arguments shown.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Parse(c.arguments)), c.message) << c.arguments.join(' ').toStdString();
}

TEST(RunCommandLine, MissingValuesSwitchesWithValuesAndRepeatsAreBadUsage) {
    // An argument that starts with two dashes is not taken as a value: in "--load --kind int" the
    // value of --load is missing, and --kind is not read as a core list. One dash is different, as
    // "--seconds -1" above is refused for its number. An empty value after "=" counts as missing.
    // A switch refuses any value, even "yes", and a repeat is refused, whether the second value
    // differs or there is none.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--load"}, "--load: needs a value, a list of cores like 1,3,5-8 (1-2)"},
        {{"--load", "--kind", "int"}, "--load: needs a value, a list of cores like 1,3,5-8 (1-2)"},
        {{"--cycle", "--seconds"}, "--seconds: needs a value, a whole number from 1 to 86400"},
        {{"--cycle", "--seconds", "--rounds", "2"},
         "--seconds: needs a value, a whole number from 1 to 86400"},
        {{"--cycle", "--kind="}, "--kind: needs a value, one of spin, int, sse2, avx2, avx512"},
        {{"--cycle", "--report", "--stop-on-error"}, "--report: needs a value, a file name"},
        {{"--load", "1", "--for"},
         "--for: needs a value, a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--cycle", "--idle"},
         "--idle: needs a value, a duration from 0 to 600 s, like 30, 90s or 2m30s"},
        {{"--cycle", "--drill-error"}, "--drill-error: needs a value, a core number (1-2)"},
        {{"--cycle=yes"}, "--cycle: takes no value"},
        {{"--cycle", "--stop-on-error=1"}, "--stop-on-error: takes no value"},
        {{"--cycle", "--rounds", "2", "--rounds", "3"}, "--rounds: given twice"},
        {{"--cycle", "--cycle"}, "--cycle: given twice"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Parse(c.arguments)), c.message) << c.arguments.join(' ').toStdString();
}

TEST(RunCommandLine, EachOptionBelongsToItsModeAndTheModesDoNotMix) {
    // Without a mode the message tells which modes the option belongs to; with the wrong mode it
    // also names the one given. Of two modes, the later one on the line is refused and the earlier
    // one named, so swapping --cycle and --load swaps the message. --cores is refused with --load,
    // which already brings its cores as its value. An argument without a dash is told as no option
    // of the mode.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--cycle", "--load", "1"}, "--load: cannot go with --cycle; run one mode at a time"},
        {{"--load", "1", "--cycle"}, "--cycle: cannot go with --load; run one mode at a time"},
        {{"--seconds", "10"}, "--seconds: only with --cycle"},
        {{"--rounds", "2"}, "--rounds: only with --cycle"},
        {{"--cores", "1"}, "--cores: only with --cycle"},
        {{"--stop-on-error"}, "--stop-on-error: only with --cycle"},
        {{"--report", "r.json"}, "--report: only with --cycle or --load"},
        {{"--for", "10m"}, "--for: only with --load"},
        {{"--kind", "int"}, "--kind: only with --cycle or --load"},
        {{"--drill-error", "1"}, "--drill-error: only with --cycle or --load"},
        {{"--load", "1", "--seconds", "10"}, "--seconds: only with --cycle, not with --load"},
        {{"--load", "1", "--cores", "2"}, "--cores: only with --cycle, not with --load"},
        {{"--load", "1", "--report", "r.json", "--metrics", "r.json"},
         "--metrics: r.json is the file of --report too; give each its own"},
        {{"--cycle", "--for", "10m"}, "--for: only with --load, not with --cycle"},
        {{"--cycle", "extra"}, "extra: not an option of --cycle (see --help)"},
        {{"--load", "1", "-platform", "offscreen"},
         "-platform: not an option of --load (see --help)"},
        {{"--format", "json"}, "--format: only with --cycle, --load, --summarize or --history"},
        {{"--history", "--kind", "int"}, "--kind: only with --cycle or --load, not with --history"},
        {{"--history", "runs"}, "runs: not an option of --history (see --help)"},
        {{"--summarize", "reports", "--history"},
         "--history: cannot go with --summarize; run one mode at a time"},
        {{"--metrics", "m.prom"}, "--metrics: only with --cycle or --load"},
        {{"--budget", "1h"}, "--budget: only with --cycle"},
        {{"--load", "1", "--all-at-once"}, "--all-at-once: only with --cycle, not with --load"},
        {{"--load", "1", "--budget", "1h"}, "--budget: only with --cycle, not with --load"},
        {{"--summarize", "reports", "--kind", "int"},
         "--kind: only with --cycle or --load, not with --summarize"},
        {{"--summarize", "reports", "--report", "r.json"},
         "--report: only with --cycle or --load, not with --summarize"},
        {{"--cycle", "--summarize", "reports"},
         "--summarize: cannot go with --cycle; run one mode at a time"},
        {{"--summarize"}, "--summarize: needs a value, a folder of reports"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Parse(c.arguments)), c.message) << c.arguments.join(' ').toStdString();
}

TEST(RunCommandLine, FormatIsTextOrJsonForARunAndTextOrCsvForASummary) {
    // The formats allowed depend on the mode: text and json for --cycle and --load, text and csv
    // for --summarize, all three for --history. Text is the default in each. The words are matched
    // by case, so "JSON" is refused. When the value is missing, the message lists the formats for
    // all the modes, not only for the one given.
    const struct {
        QStringList arguments;
        TCommandLineRun::TFormat format; // when accepted
        const char* message;             // when refused
    } cases[] = {
        {{"--cycle"}, TCommandLineRun::Text, nullptr},
        {{"--cycle", "--format", "json"}, TCommandLineRun::Json, nullptr},
        {{"--cycle", "--format=text"}, TCommandLineRun::Text, nullptr},
        {{"--load", "1", "--format", "json"}, TCommandLineRun::Json, nullptr},
        {{"--summarize", "reports"}, TCommandLineRun::Text, nullptr},
        {{"--summarize", "reports", "--format", "csv"}, TCommandLineRun::Csv, nullptr},
        {{"--cycle", "--format", "csv"}, {}, "--format: csv is not text or json"},
        {{"--load", "1", "--format", "JSON"}, {}, "--format: JSON is not text or json"},
        {{"--summarize", "reports", "--format", "json"}, {}, "--format: json is not text or csv"},
        {{"--history"}, TCommandLineRun::Text, nullptr},
        {{"--history", "--format", "json"}, TCommandLineRun::Json, nullptr},
        {{"--history", "--format", "csv"}, TCommandLineRun::Csv, nullptr},
        {{"--history", "--format", "html"}, {}, "--format: html is not text, json or csv"},
        {{"--cycle", "--format"},
         {},
         "--format: needs a value, text or json, text or csv with --summarize, text, json or csv "
         "with --history"},
    };
    for (const auto& c : cases) {
        const TParsed<TCommandLineRun> parsed = Parse(c.arguments);
        const std::string name = c.arguments.join(' ').toStdString();
        // A null message marks an accepted case. The empty braces in the refused ones are
        // placeholders, and the loop goes on before the format is compared.
        if (c.message != nullptr) {
            EXPECT_EQ(ErrorOf(parsed), c.message) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed)) << name;
        EXPECT_EQ(std::get<TCommandLineRun>(parsed).Format, c.format) << name;
    }
}

TEST(RunCommandLine, SummarizeAndMetricsKeepTheirPaths) {
    // Paths are kept as given, spaces and all, in either spelling. The folder need not exist for
    // the line to be accepted, as reading it is left to the mode that runs afterwards.
    const TParsed<TCommandLineRun> summary = Parse({"--summarize", "/srv/fleet reports"});
    ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(summary)) << ErrorOf(summary).toStdString();
    EXPECT_EQ(std::get<TCommandLineRun>(summary).Mode, TCommandLineRun::Summarize);
    EXPECT_EQ(std::get<TCommandLineRun>(summary).SummaryFolder, "/srv/fleet reports");

    const TParsed<TCommandLineRun> metrics = Parse({"--cycle", "--metrics=/var/lib/n e/h.prom"});
    ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(metrics)) << ErrorOf(metrics).toStdString();
    EXPECT_EQ(std::get<TCommandLineRun>(metrics).MetricsPath, "/var/lib/n e/h.prom");
}

// The report, written last, would replace the metrics; the metrics, after every turn, the report.
TEST(RunCommandLine, ReportAndMetricsNeedFilesOfTheirOwn) {
    // The relative names below are resolved against this folder, which lets the last check mix a
    // relative path with an absolute one.
    const QString here = QDir::currentPath();
    // Two spellings of one path count as one file: "./r.csv" and "sub/../r.csv" both come down to
    // "r.csv" without a folder "sub" having to exist. The message gives the metrics path as it was
    // typed, not as it was resolved.
    for (const auto& [report, metrics] :
         {std::pair{"r.csv", "r.csv"}, std::pair{"r.csv", "./r.csv"},
          std::pair{"sub/../r.csv", "r.csv"}})
        EXPECT_EQ(ErrorOf(Parse({"--cycle", "--report", report, "--metrics", metrics})),
                  QStringLiteral("--metrics: %1 is the file of --report too; give each its own")
                      .arg(QLatin1String(metrics)))
            << report << " " << metrics;
    // Sharing a folder is no conflict: r.csv and r.prom side by side are accepted, one of them
    // relative and the other absolute.
    EXPECT_TRUE(std::holds_alternative<TCommandLineRun>(
        Parse({"--cycle", "--report", "r.csv", "--metrics", here + "/r.prom"})));
}

// The budget's whole seconds go evenly to every turn, core by core and round by round.
TEST(RunCommandLine, BudgetSplitsItsSecondsOverTheCoresAndRounds) {
    // The seconds per turn are the budget divided by cores times rounds, rounded down. 100 s over
    // 8 x 3 = 24 turns gives 4 s, and the 4 s left over (100 - 96) go to no turn. Only the cores
    // chosen count: 2h over cores 1,3 and 2 rounds is 7200 / 4 = 1800 s, although the machine has
    // 16 processors.
    const struct {
        QStringList arguments;
        int processors;
        int seconds;
    } cases[] = {
        {{"--cycle", "--budget", "10m", "--rounds", "1"}, 2, 300},
        {{"--cycle", "--budget", "10m", "--rounds", "1"}, 8, 75},
        {{"--cycle", "--budget", "10m", "--rounds", "3"}, 8, 25}, // 600 / 8 / 3 = 25
        {{"--cycle", "--budget", "100", "--rounds", "3"}, 8, 4},  // 4.16…, floored
        {{"--cycle", "--budget", "2h", "--cores", "1,3", "--rounds", "2"}, 16, 1800},
        {{"--cycle", "--budget", "24"}, 8, 1}, // 3 rounds by default: exactly one second
        {{"--cycle", "--budget=1h", "--rounds=1", "--cores=4"}, 4, 3600},
    };
    for (const auto& c : cases) {
        const TParsed<TCommandLineRun> parsed = Parse(c.arguments, c.processors);
        const std::string name = c.arguments.join(' ').toStdString();
        ASSERT_TRUE(std::holds_alternative<TCommandLineRun>(parsed))
            << name << ": " << ErrorOf(parsed).toStdString();
        const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
        EXPECT_EQ(run.Settings.SecondsPerCore, c.seconds) << name;
        // The budget itself is kept beside the seconds worked out from it, so the run can still
        // tell that it was given one.
        EXPECT_TRUE(run.Budget.has_value()) << name;
    }
}

TEST(RunCommandLine, BudgetRefusesTooLittleTimeTooMuchAndSeconds) {
    // A turn must come out between 1 and 86400 s, the range of --seconds. 23 s over 8 x 3 = 24
    // turns is too little, and the message gives the least that would do. 25h is 90000 s for a
    // single turn, which is too much; a second round would bring it to 45000 s. --seconds and
    // --budget both set the time of a turn, so they exclude each other.
    const struct {
        QStringList arguments;
        int processors;
        const char* message;
    } cases[] = {
        {{"--cycle", "--budget", "23"},
         8,
         "--budget: 23 s cannot give each of 24 turns (cores times rounds) 1 s; give at least "
         "24 s"},
        {{"--cycle", "--budget", "1", "--cores", "1,2", "--rounds", "1"},
         2,
         "--budget: 1 s cannot give each of 2 turns (cores times rounds) 1 s; give at least 2 s"},
        {{"--cycle", "--budget", "25h", "--cores", "1", "--rounds", "1"},
         2,
         "--budget: 90000 s gives each of 1 turns (cores times rounds) more than 86400 s; give "
         "more rounds"},
        {{"--cycle", "--budget", "1h", "--seconds", "10"},
         2,
         "--budget: cannot go with --seconds; the budget sets the seconds per core"},
        {{"--cycle", "--budget", "0"},
         2,
         "--budget: 0 is no time at all; give a duration above zero"},
        {{"--cycle", "--budget", "1d"},
         2,
         "--budget: 1d is not a duration like 90, 90s, 10m, 1h30m or 1.5h"},
        {{"--cycle", "--budget"},
         2,
         "--budget: needs a value, a duration like 90, 90s, 10m, 1h30m or 1.5h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Parse(c.arguments, c.processors)), c.message)
            << c.arguments.join(' ').toStdString();
}

// The options that the help lists under each mode ("  --cycle", then "    --kind K" ...), and
// those that the synopsis gives each mode ("haldrix --cycle [--kind K] ..."), by mode.
std::map<QString, QStringList> OptionsByMode(const QString& Text, const QRegularExpression& Mode,
                                             const QRegularExpression& Option) {
    // A mode gets an entry only when an option is found under it, so a mode without options is
    // missing from the map altogether.
    std::map<QString, QStringList> options;
    QString mode;
    for (const QString& line : Text.split(QLatin1Char('\n'))) {
        // The mode stays in force until another line opens one, so the options on the lines that
        // follow, such as a wrapped synopsis, are still counted to it.
        if (const QRegularExpressionMatch match = Mode.match(line); match.hasMatch())
            mode = match.captured(1);
        // Goes through all the matches on the line, since a synopsis line can hold several
        // options. The help's pattern is tied to the start of the line and finds one at most.
        for (QRegularExpressionMatchIterator found = Option.globalMatch(line); found.hasNext();) {
            const QString option = found.next().captured(1);
            // Leaves out what stands before the first mode, and the mode's own name, which the
            // synopsis pattern matches as well on the line that opens it.
            if (!mode.isEmpty() && option != mode)
                options[mode] << option;
        }
    }
    // Sorted because the two texts may list their options in different orders. Duplicates are
    // kept, so an option given twice in only one of them makes the comparison fail.
    for (auto& [name, list] : options)
        list.sort();
    return options;
}

TEST(RunCommandLine, TheSynopsisGivesEachModeEveryOptionThatTheHelpListsUnderIt) {
    // In the help the indent tells the two levels apart: exactly two spaces before the dashes open
    // a mode, and exactly four give an option. An option named inside a description is not
    // counted.
    const std::map<QString, QStringList> help =
        OptionsByMode(RunCommandLineHelp(), QRegularExpression(QStringLiteral("^  (--[a-z]+)")),
                      QRegularExpression(QStringLiteral("^    (--[a-z-]+)")));
    const QString synopsis = RunCommandLineSynopsis();
    // In the synopsis a mode opens on a line with seven spaces, the program's name and the mode.
    // The option pattern has no anchor, so it finds options in brackets anywhere on the line.
    const std::map<QString, QStringList> given =
        OptionsByMode(synopsis, QRegularExpression(QStringLiteral("^ {7}haldrix (--[a-z]+)")),
                      QRegularExpression(QStringLiteral("(--[a-z-]+)")));
    // Comes before the comparison because two empty maps are equal: if the help's layout changed
    // and the patterns matched nothing, the test would otherwise pass without comparing anything.
    // The four modes are --cycle, --load, --summarize and --history; adding one means raising this
    // number.
    ASSERT_EQ(help.size(), 4U) << RunCommandLineHelp().toStdString();
    EXPECT_EQ(given, help) << synopsis.toStdString();
    // Equality cannot show an option that both texts leave out, so these are asked for by name.
    for (const char* option : {"--threads", "--idle", "--pattern", "--order", "--retest"})
        EXPECT_TRUE(help.at("--cycle").contains(QString::fromLatin1(option))) << option;
    // Keeps the synopsis from wrapping on a terminal of 80 columns; the line that is too long is
    // printed on failure.
    for (const QString& line : synopsis.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

} // namespace
