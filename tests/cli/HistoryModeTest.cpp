// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunModes.h"
#include "stability/RunJournal.h"
#include "support/CapturedStreams.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Runs RunHistoryMode over journals in a temporary folder and checks its exit status and what it
// writes to both streams as text, JSON and CSV. The fixture stores a passed run, a run that failed
// a day later and a file that is no journal. Its History() helper leaves the captured text in
// `output` and `errors`, so a test calls it before reading either. Two further cases cover an
// output that cannot be written and a folder that does not exist. The fixed UTC offset of this
// start time lets the tests compare timestamps literally in whatever time zone they run.
const QDateTime Day(QDate(2026, 12, 15), QTime(10, 0, 0), Qt::OffsetFromUTC, 0);

// A run of cores 1 and 2 on `At`, Core 2 wrong when `Fails`.
void Journal(const QString& Folder, const QDateTime& At, bool Fails) {
    TRunRecord run;
    run.Settings.KindKey = "int";
    run.Settings.Rounds = 1;
    run.Settings.Cores = {1, 2};
    run.Started = At;
    run.Cores = {{.Core = 1, .Cpu = 0}, {.Core = 2, .Cpu = 1}};
    TRunJournal journal(Folder, run);
    // Each core is a copy, so outcomes reach the journal through Result() while `run.Cores` keeps
    // its initial state.
    for (TCoreResult core : run.Cores) {
        core.Outcome = Fails && core.Core == 2 ? TCoreOutcome::WrongResult : TCoreOutcome::Passed;
        // Half an hour per core and run: two runs add up to the 3600 seconds, or 1.00 hours, that
        // the JSON and CSV tests expect for a core.
        core.TestedSeconds = 1800;
        if (core.Outcome == TCoreOutcome::WrongResult) {
            core.Errors = 2;
            // The quotes inside the message make the CSV and JSON writers prove their escaping.
            core.FirstError = TFirstError{1, 3, "sum 3, \"expected\" 4"};
        }
        journal.Turn(core.Core, core.Cpu, 1, At);
        journal.Result(core, 1, At);
    }
    journal.End(Fails ? TRunOutcome::Failed : TRunOutcome::Passed, At.addSecs(3600));
}

class HistoryMode : public ::testing::Test {
protected:
    void SetUp() override {
        Journal(folder.path(), Day, false);
        Journal(folder.path(), Day.addDays(1), true);
        QFile corrupt(folder.filePath("run-20261230T000000Z.jsonl"));
        // A fatal failure here keeps the test body from running. The file is flushed when
        // `corrupt` goes out of scope, before any test reads the folder.
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        // Starts with a terminal's clear-screen sequence, so the text test can check that the
        // escape byte never reaches the error output.
        corrupt.write("\x1b[2J not a journal\n");
    }
    int History(TCommandLineRun::TFormat Format) {
        TCommandLineRun run;
        run.Mode = TCommandLineRun::History;
        run.Format = Format;
        TCapturedStreams caught;
        const int status = CaptureStreams(caught, [&](std::FILE* Out, std::FILE* Err) {
            return RunHistoryMode(run, Out, Err, folder.path());
        });
        output = caught.Output;
        errors = caught.Errors;
        return status;
    }

    // GoogleTest builds a new fixture for each test, so every test gets its own folder, removed
    // again with the fixture.
    QTemporaryDir folder;
    QString output;
    QString errors;
};

// The listing and the ranking for people, the journal that does not parse named on the errors.
TEST_F(HistoryMode, TextListsTheRunsAndRanksTheCores) {
    // The status tells whether the history could be shown: a failed run and an unreadable journal
    // in it still give Passed.
    EXPECT_EQ(History(TCommandLineRun::Text), RunExitStatus::Passed);
    const QStringList lines = output.split('\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith("Started")) << lines[0].toStdString();
    // The newest run comes first, so this is the failed one of the second day, with cores 1 and 2
    // folded into a range.
    EXPECT_TRUE(lines[1].contains("int") && lines[1].contains("1-2") && lines[1].endsWith("failed"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("passed")) << lines[2].toStdString();
    EXPECT_EQ(lines[4], "Cores, worst first:");
    // Core 2 has two wrong results against none for Core 1, so it leads despite its higher number.
    EXPECT_TRUE(lines[6].startsWith("2 ")) << lines[6].toStdString();
    EXPECT_TRUE(lines[6].endsWith("failed: sum 3, \"expected\" 4")) << lines[6].toStdString();
    EXPECT_TRUE(lines[7].startsWith("1 ")) << lines[7].toStdString();
    EXPECT_TRUE(errors.contains("run-20261230T000000Z.jsonl holds no start of a stability test"))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains('\x1b'));
}

TEST_F(HistoryMode, JsonHoldsRunsCoresAndWhatWasSkipped) {
    EXPECT_EQ(History(TCommandLineRun::Json), RunExitStatus::Passed);
    QJsonParseError error{};
    const QJsonObject history = QJsonDocument::fromJson(output.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << output.toStdString();
    // keys() returns the names sorted, and the comparison is exact: a field added to the output
    // has to be added here too.
    EXPECT_EQ(history.keys(),
              (QStringList{"cores", "program", "runs", "schema_version", "skipped"}));
    const QJsonArray runs = history["runs"].toArray();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].toObject().keys(), (QStringList{"cores", "ended", "journal", "kind", "mode",
                                                      "result", "seed", "started"}));
    EXPECT_EQ(runs[0]["started"], "2026-12-16T10:00:00+00:00");
    EXPECT_EQ(runs[0]["result"], "failed");
    // The older, passed run, since index 0 holds the newer one.
    EXPECT_EQ(runs[1]["cores"].toArray(), (QJsonArray{1, 2}));
    const QJsonArray cores = history["cores"].toArray();
    ASSERT_EQ(cores.size(), 2);
    EXPECT_EQ(cores[0].toObject().keys(),
              (QStringList{"core", "failed_runs", "freezes", "last_failure", "machine_checks",
                           "runs", "tested_seconds", "wrong_results"}));
    EXPECT_EQ(cores[0]["core"], 2);
    EXPECT_EQ(cores[0]["wrong_results"], 2);
    EXPECT_EQ(cores[0]["tested_seconds"], 3600);
    EXPECT_EQ(cores[0]["last_failure"]["started"], "2026-12-16T10:00:00+00:00");
    // True only for an explicit null, as a missing key would read as undefined.
    EXPECT_TRUE(cores[1]["last_failure"].isNull());
    EXPECT_EQ(history["skipped"].toArray().size(), 2); // its damaged line, then no start
}

TEST_F(HistoryMode, CsvIsTheRankingQuotedAsRfc4180) {
    EXPECT_EQ(History(TCommandLineRun::Csv), RunExitStatus::Passed);
    // Each quote in the message is doubled within a quoted field, rows end in CRLF, and a core
    // that never failed leaves its last two fields empty.
    EXPECT_EQ(output,
              "core,runs,failed_runs,tested_hours,wrong_results,machine_checks,freezes,"
              "last_failure_started,last_failure\r\n"
              "2,2,1,1.00,2,0,0,2026-12-16T10:00:00+00:00,\"failed: sum 3, \"\"expected\"\" "
              "4\"\r\n"
              "1,2,0,1.00,0,0,0,,\r\n");
}

// Standard output on a full disk: the listing is lost, and the mode says so.
TEST_F(HistoryMode, AnOutputThatCannotBeWrittenIsToldAndIncomplete) {
    // Linux opens this device normally but fails writes to it with "No space left on device". As
    // stdio buffers, the error may only show on a flush, yet it must be noticed before the mode
    // returns.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    for (const auto format : {TCommandLineRun::Text, TCommandLineRun::Json, TCommandLineRun::Csv}) {
        TCommandLineRun run;
        run.Mode = TCommandLineRun::History;
        run.Format = format;
        TCapturedStreams caught;
        EXPECT_EQ(CaptureStreams(caught,
                                 [&](std::FILE*, std::FILE* Err) {
                                     // The captured output stream is passed over for the full
                                     // device, while errors are still captured.
                                     return RunHistoryMode(run, full, Err, folder.path());
                                 }),
                  RunExitStatus::Incomplete);
        EXPECT_TRUE(
            caught.Errors.contains("haldrix: cannot write its output: No space left on device\n"))
            << caught.Errors.toStdString();
    }
    std::fclose(full);
}

TEST(HistoryModeEmpty, SaysThatNoRunIsKept) {
    QTemporaryDir folder;
    TCommandLineRun run;
    run.Mode = TCommandLineRun::History;
    TCapturedStreams caught;
    EXPECT_EQ(CaptureStreams(caught,
                             [&](std::FILE* Out, std::FILE* Err) {
                                 // "runs" is never created in the temporary folder: a missing
                                 // folder counts as an empty history, with a plain sentence on the
                                 // output and nothing on the errors.
                                 return RunHistoryMode(run, Out, Err, folder.filePath("runs"));
                             }),
              RunExitStatus::Passed);
    EXPECT_EQ(caught.Output, "No runs are kept in " + folder.filePath("runs") + "\n");
    EXPECT_TRUE(caught.Errors.isEmpty()) << caught.Errors.toStdString();
}

} // namespace
