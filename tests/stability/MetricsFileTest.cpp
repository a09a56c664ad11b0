// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/MetricsFile.h"
#include "platform/os/Exceptions.h"
#include "support/Emulation.h"
#include "support/MetricsText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Core 1 passed; core 3 failed with two wrong results, its label values needing escapes in the
// version; core 5 is under test.
TRunRecord SampleRun() {
    // Outcome and Ended keep their defaults, and the tests read these back as a run going on: the
    // "running" sample is 1 and there is no end timestamp.
    TRunRecord run;
    // These values go by position, so a change in the order of the settings' fields would shift
    // them. The first comes back as the kind label. The turn order is not given here, and its
    // default is expected as "ascending".
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, 2, {1, 3, 5}, false};
    // Quotes and a backslash have to be escaped inside a label value. The reader must give back
    // this same string, which shows that writing and reading undo each other.
    run.Version = "2.3 \"beta\" \\ build";
    // The info sample shows the seed as 16 hexadecimal digits, so 0xc0ffee is expected as
    // 0000000000c0ffee.
    run.Seed = 0xc0ffee;
    run.Started = QDateTime(QDate(2026, 12, 15), QTime(14, 0, 0), Qt::UTC);
    run.Cores = {{.Core = 1, .Cpu = 0, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 120},
                 {.Core = 3,
                  .Cpu = 4,
                  .Outcome = TCoreOutcome::WrongResult,
                  .Errors = 2,
                  .TestedSeconds = 61.25},
                 {.Core = 5, .Cpu = 8, .Outcome = TCoreOutcome::UnderTest, .TestedSeconds = 0}};
    return run;
}

// Renders the record and parses the text again, so that the tests compare values and labels and
// not the layout of lines. A parse error is reported with EXPECT because ASSERT needs a function
// that returns void; the caller therefore goes on with whatever was read.
TMetricsReading Read(const TRunRecord& Run) {
    const TMetricsReading reading = ReadMetricsText(MetricsText(Run));
    EXPECT_TRUE(reading.Error.isEmpty()) << reading.Error.toStdString();
    return reading;
}

TEST(MetricsFile, EveryFamilyHasHelpTypeAndTheRunsValues) {
    const TMetricsReading metrics = Read(SampleRun());
    const struct {
        const char* Name;
        const char* Type;
    } families[] = {
        {"haldrix_core_wrong_results_total", "counter"},
        {"haldrix_core_tested_seconds_total", "counter"},
        {"haldrix_core_outcome", "gauge"},
        {"haldrix_run_outcome", "gauge"},
        {"haldrix_run_info", "gauge"},
    };
    for (const auto& f : families) {
        // A family that is absent comes back as a null pointer, so the ASSERT has to stand before
        // the type and help are looked at.
        const TMetricFamily* family = metrics.Family(f.Name);
        ASSERT_NE(family, nullptr) << f.Name;
        EXPECT_EQ(family->Type, f.Type) << f.Name;
        EXPECT_FALSE(family->Help.isEmpty()) << f.Name;
    }
    // A row names the labels to look up, which need not be the whole set: the outcome of core 3 is
    // asked for once with its cpu and once without. Values are compared exactly, which 61.25
    // allows because a double holds it without rounding.
    const struct {
        const char* Name;
        std::map<QString, QString> Labels;
        double Value;
    } samples[] = {
        {"haldrix_core_wrong_results_total", {{"core", "1"}, {"cpu", "0"}, {"kind", "avx2"}}, 0},
        {"haldrix_core_wrong_results_total", {{"core", "3"}, {"cpu", "4"}, {"kind", "avx2"}}, 2},
        {"haldrix_core_tested_seconds_total", {{"core", "1"}}, 120},
        {"haldrix_core_tested_seconds_total", {{"core", "3"}}, 61.25},
        {"haldrix_core_outcome", {{"core", "1"}, {"outcome", "passed"}}, 1},
        {"haldrix_core_outcome", {{"core", "1"}, {"outcome", "failed"}}, 0},
        {"haldrix_core_outcome", {{"core", "3"}, {"cpu", "4"}, {"outcome", "failed"}}, 1},
        {"haldrix_core_outcome", {{"core", "3"}, {"outcome", "passed"}}, 0},
        {"haldrix_core_outcome", {{"core", "5"}, {"outcome", "under test"}}, 1},
        {"haldrix_run_outcome", {{"outcome", "running"}}, 1},
        {"haldrix_run_outcome", {{"outcome", "failed"}}, 0},
        {"haldrix_run_info",
         {{"version", "2.3 \"beta\" \\ build"},
          {"kind", "avx2"},
          {"seed", "0000000000c0ffee"},
          {"order", "ascending"}},
         1},
    };
    for (const auto& s : samples)
        EXPECT_EQ(metrics.Value(s.Name, s.Labels), s.Value) << s.Name;
    // One current outcome per core and for the run.
    for (const char* core : {"1", "3", "5"}) {
        // Each outcome has a sample of its own, 1 for the current one and 0 for the others. Core 3
        // has failed = 1 and passed = 0, so its samples must add up to 1; two outcomes set at once
        // would give 2, and none would give 0.
        double sum = 0;
        // The family pointer is used unchecked here because the loop over the families has already
        // asserted that it is there.
        for (const TMetricSample& sample : metrics.Family("haldrix_core_outcome")->Samples)
            if (sample.Labels.at("core") == core)
                sum += sample.Value;
        EXPECT_EQ(sum, 1) << "core " << core;
    }
    // Before the end the whole family is left out. A value of 0 would read as an end in 1970.
    EXPECT_EQ(metrics.Family("haldrix_run_last_end_timestamp_seconds"), nullptr)
        << "a running run has not ended";
}

TEST(MetricsFile, AnEndedRunTellsItsOutcomeAndEndTime) {
    TRunRecord run = SampleRun();
    // The indexes are places in the list, not core numbers: Cores[2] is core 5 and Cores[0] is
    // core 1.
    run.Cores[2].Outcome = TCoreOutcome::Skipped;
    run.Cores[0].Outcome = TCoreOutcome::MachineCheck;
    run.Outcome = TRunOutcome::Failed;
    // The half second is there to show that the timestamp keeps its fraction.
    run.Ended = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 0, 500), Qt::UTC);
    run.Settings.Order = TTurnOrder::Random;
    const TMetricsReading metrics = Read(run);
    EXPECT_EQ(metrics.Value("haldrix_run_info", {{"order", "random"}}), 1);
    EXPECT_EQ(metrics.Value("haldrix_run_outcome", {{"outcome", "failed"}}), 1);
    EXPECT_EQ(metrics.Value("haldrix_run_outcome", {{"outcome", "running"}}), 0);
    EXPECT_EQ(metrics.Value("haldrix_core_outcome", {{"core", "5"}, {"outcome", "skipped"}}), 1);
    EXPECT_EQ(metrics.Value("haldrix_core_outcome", {{"core", "1"}, {"outcome", "machine check"}}),
              1);
    // toSecsSinceEpoch drops the 500 ms, so they are added back as 0.5. The sum is exact in a
    // double, and the comparison needs no tolerance.
    EXPECT_EQ(metrics.Value("haldrix_run_last_end_timestamp_seconds"),
              double(run.Ended.toSecsSinceEpoch()) + 0.5);
}

TEST(MetricsFile, IsWrittenWholeAndAFolderThatIsNoneRaisesAnError) {
    QTemporaryDir folder;
    const QString path = folder.filePath("haldrix.prom");
    WriteMetricsFile(SampleRun(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record is fixed, so rendering it a second time must give the same bytes as the file
    // holds.
    EXPECT_EQ(file.readAll(), MetricsText(SampleRun()));
    // Hidden files are listed too, since the name of a leftover temporary file could begin with a
    // dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"haldrix.prom"})
        << "no temporary file stays";
    // The parent folder does not exist, and the write has to report that instead of creating it.
    EXPECT_THROW(WriteMetricsFile(SampleRun(), folder.filePath("missing/haldrix.prom")),
                 EFCreateError);
}

// Prometheus's own checker, where it is installed (Debian package prometheus).
TEST(MetricsFile, PromtoolAcceptsTheText) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    // The helper gives the reason why no program can be started here; an empty string means that
    // one can.
    if (const std::string why = WhyNoProgramStarts(); !why.empty())
        GTEST_SKIP() << why;
    TRunRecord ended = SampleRun();
    ended.Outcome = TRunOutcome::Failed;
    ended.Ended = ended.Started.addSecs(180);
    // Both states are checked because the ended run adds the end timestamp family, which the
    // running one lacks.
    for (const TRunRecord& run : {SampleRun(), ended}) {
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(check.waitForStarted());
        check.write(MetricsText(run));
        // The checker reads its standard input up to the end. Without this it would go on waiting
        // for more text, and the wait below would run out after 30 seconds.
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                       << check.readAllStandardError().toStdString();
    }
}

TEST(MetricsText, TheTestsReaderRefusesBrokenText) {
    // The other tests trust the reader's empty Error, so it has to notice faults itself. Each text
    // is meant to fail for a single reason; the second, for example, has a good header and sample
    // but lacks the final newline.
    const char* broken[] = {
        "",
        "# HELP a_total A.\n# TYPE a_total counter\na_total 1", // cut
        "a_total 1\n",                                          // no HELP
        "# HELP a_total A.\na_total 1\n",                       // no TYPE
        "# HELP a A.\n# TYPE a counter\na 1\n",                 // counter without _total
        "# HELP a A.\n# TYPE a gauge\nb 1\n",                   // another family's sample
        "# HELP a A.\n# TYPE a gauge\na{x=\"1} 1\n",            // open quote
        "# HELP a A.\n# TYPE a gauge\na one\n",                 // no number
    };
    for (const char* text : broken)
        EXPECT_FALSE(ReadMetricsText(text).Error.isEmpty()) << text;
}

} // namespace
