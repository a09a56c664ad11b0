// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunReport.h"
#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One core of every kind, ended an hour east of UTC.
TRunRecord FinishedRun() {
    TRunRecord run;
    // These values go by position: the kind, its text, 60 seconds per core, 3 rounds and the
    // cores. A core that ran in full has thus been tested for 60 * 3 = 180 seconds.
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, 3, {1, 2, 3, 4, 5, 6}, false};
    run.Version = "2.3.9840.1234";
    run.Kernel = "6.1.0-18-amd64";
    // Has 14 hexadecimal digits, two short of a full 64-bit value, so the report has to pad it
    // with zeros.
    run.Seed = 0xC0FFEE00000001;
    run.Started = QDateTime(QDate(2026, 12, 15), QTime(14, 2, 11), Qt::OffsetFromUTC, 3600);
    run.Ended = QDateTime(QDate(2026, 12, 15), QTime(14, 20, 11), Qt::OffsetFromUTC, 3600);
    run.Outcome = TRunOutcome::Failed;
    // Fields left out keep their defaults, and the tests below rely on that: core 6 gives just its
    // numbers and must read as untested. Core 2's message holds a comma, quotes and a line break,
    // the characters that CSV has to quote. Core 5's error has a round but no time.
    run.Cores = {
        {.Core = 1,
         .Cpu = 0,
         .Outcome = TCoreOutcome::Passed,
         .TestedSeconds = 180,
         .MaxCelsius = 71.5,
         .MaxGHz = 4.25},
        {.Core = 2,
         .Cpu = 2,
         .Outcome = TCoreOutcome::WrongResult,
         .FirstError = TFirstError{2, 12.5, "sum 3, \"expected\" 4\nat lane 7"},
         .Errors = 3,
         .TestedSeconds = 180},
        {.Core = 3, .Cpu = 4, .Outcome = TCoreOutcome::NotEnoughLoad, .TestedSeconds = 179.5},
        {.Core = 4, .Cpu = 6, .Outcome = TCoreOutcome::Skipped},
        {.Core = 5,
         .Cpu = 8,
         .Outcome = TCoreOutcome::UnderTest,
         .FirstError = TFirstError{3, std::nullopt, "froze"},
         .TestedSeconds = 120,
         .FrozeMachine = true},
        {.Core = 6, .Cpu = 10},
    };
    return run;
}

// A file that can't be opened reads as empty, so a comparison with expected text fails instead of
// the helper stopping the test.
QByteArray Bytes(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sums of turns measured in nanoseconds come out to the millisecond, in both forms.
TEST(RunReport, SecondsCarryMillisecondsAndNoMore) {
    QTemporaryDir folder;
    TRunRecord run = FinishedRun();
    // Rounds up to 2.019, where cutting off the digits would leave 2.018. The next value sits at
    // half a millisecond, 1011.5 ms, and is expected as 1.012.
    run.Cores[0].TestedSeconds = 2.0189988789999997;
    run.Cores[1].FirstError->AfterSeconds = 1.0115;
    const QJsonObject report = RunReportJson(run);
    EXPECT_EQ(report["cores"][0]["tested_seconds"], 2.019);
    EXPECT_EQ(report["cores"][1]["first_error"]["after_seconds"], 1.012);
    // The files are checked as text, because a parsed number would not show how many digits were
    // written.
    for (const QString& name : {QStringLiteral("r.json"), QStringLiteral("r.csv")}) {
        const QString path = folder.filePath(name);
        WriteRunReport(run, path);
        const QByteArray bytes = Bytes(path);
        EXPECT_TRUE(bytes.contains("2.019")) << name.toStdString();
        // An unreadable file would pass this check too, being empty; the check before it rules
        // that out.
        EXPECT_FALSE(bytes.contains("2.0189")) << name.toStdString();
    }
}

TEST(RunReport, JsonHoldsTheRunAndEachCoreFieldByField) {
    const QJsonObject report = RunReportJson(FinishedRun());
    // QJsonObject returns its keys sorted, so this list has to be alphabetical. Comparing the
    // whole list makes a field that is added, renamed or dropped fail here, not just a wrong
    // value.
    EXPECT_EQ(report.keys(), (QStringList{"all_at_once",
                                          "background",
                                          "background_cores",
                                          "background_errors",
                                          "cores",
                                          "ended",
                                          "host",
                                          "idle_seconds",
                                          "kind",
                                          "memory",
                                          "memory_errors",
                                          "mode",
                                          "order",
                                          "pattern",
                                          "program",
                                          "result",
                                          "retests",
                                          "rounds",
                                          "schema_version",
                                          "seconds_per_core",
                                          "seed",
                                          "started",
                                          "threads",
                                          "vary_frequency",
                                          "version"}));
    // FinishedRun sets none of the values from here to the retests by name, so they show what a
    // plain run reports by default.
    EXPECT_EQ(report["background"], "none");
    EXPECT_EQ(report["background_errors"], 0);
    EXPECT_TRUE(report["memory"].isNull()) << "the memory kind's default";
    EXPECT_EQ(report["all_at_once"], false);
    EXPECT_EQ(report["vary_frequency"], false);
    EXPECT_EQ(report["mode"], "cycle");
    EXPECT_EQ(report["pattern"], "steady");
    EXPECT_EQ(report["order"], "ascending");
    EXPECT_EQ(report["threads"], 1);
    EXPECT_EQ(report["idle_seconds"], 0);
    EXPECT_EQ(report["retests"], 10);
    // Written as text of 16 digits. The value needs 56 bits and is odd, so a reader that keeps
    // JSON numbers as doubles, with 53 bits, would get another seed and replay another order.
    EXPECT_EQ(report["seed"], "00c0ffee00000001");
    EXPECT_EQ(report["program"], "Haldrix");
    EXPECT_EQ(report["schema_version"], "1.0");
    // Taken from the machine running the test, since the record has no say in it.
    EXPECT_EQ(report["host"], QSysInfo::machineHostName());
    EXPECT_EQ(report["version"], "2.3.9840.1234");
    EXPECT_EQ(report["kind"], "avx2");
    EXPECT_EQ(report["seconds_per_core"], 60);
    EXPECT_EQ(report["rounds"], 3);
    // The local time is kept with its offset. Converted to UTC it would read 13:02:11.
    EXPECT_EQ(report["started"], "2026-12-15T14:02:11+01:00");
    EXPECT_EQ(report["ended"], "2026-12-15T14:20:11+01:00");
    EXPECT_EQ(report["result"], "failed");

    const QJsonArray cores = report["cores"].toArray();
    ASSERT_EQ(cores.size(), 6);
    const QJsonObject passed = cores[0].toObject();
    EXPECT_EQ(passed.keys(),
              (QStringList{"core", "cpu", "errors", "first_error", "frequency_steps",
                           "machine_checks", "max_celsius", "max_ghz", "physical_core", "result",
                           "retest", "tested_seconds", "thread"}));
    // A core without a retest has null here, while a list without entries stays an empty array, so
    // readers can loop over the steps without a check for null.
    EXPECT_TRUE(passed["retest"].isNull());
    EXPECT_EQ(passed["frequency_steps"], QJsonArray());
    EXPECT_EQ(passed["core"], 1);
    EXPECT_EQ(passed["cpu"], 0);
    EXPECT_EQ(passed["result"], "passed");
    EXPECT_TRUE(passed["first_error"].isNull());
    EXPECT_EQ(passed["errors"], 0);
    EXPECT_EQ(passed["tested_seconds"], 180);
    EXPECT_EQ(passed["max_celsius"], 71.5);
    EXPECT_EQ(passed["max_ghz"], 4.25);

    const QJsonObject failed = cores[1].toObject();
    EXPECT_EQ(failed["cpu"], 2);
    EXPECT_EQ(failed["result"], "failed");
    EXPECT_EQ(failed["errors"], 3);
    // Compares the whole object, so an extra key fails as well. The message keeps its quotes and
    // line break as they were; escaping belongs to the written file.
    EXPECT_EQ(failed["first_error"].toObject(),
              (QJsonObject{{"round", 2},
                           {"after_seconds", 12.5},
                           {"message", "sum 3, \"expected\" 4\nat lane 7"}}));
    // No reading was taken for this core. Null keeps that apart from a measured 0.
    EXPECT_TRUE(failed["max_celsius"].isNull());
    EXPECT_TRUE(failed["max_ghz"].isNull());

    EXPECT_EQ(cores[2].toObject()["result"], "not enough load");
    EXPECT_EQ(cores[2].toObject()["tested_seconds"], 179.5);
    EXPECT_EQ(cores[3].toObject()["result"], "skipped");
    const QJsonObject frozen = cores[4].toObject();
    EXPECT_EQ(frozen["result"], "froze the machine?")
        << "a core that may have frozen the machine never passes, nor reads as a wrong result";
    // The time is null but its key stays, so each first error has the same three keys.
    EXPECT_EQ(
        frozen["first_error"].toObject(),
        (QJsonObject{{"round", 3}, {"after_seconds", QJsonValue::Null}, {"message", "froze"}}));
    EXPECT_EQ(cores[5].toObject()["result"], "untested");
}

// A core's place, its machine checks and its retest; the run's pattern, order, threads and
// idle.
TEST(RunReport, CarriesPlacesMachineChecksAndRetests) {
    TRunRecord run = FinishedRun();
    run.Settings.Pattern = TLoadPattern::Bursts;
    run.Settings.Order = TTurnOrder::Spread;
    run.Settings.ThreadsPerCore = 2;
    run.Settings.IdleSeconds = 30;
    run.Settings.Retests = 5;
    // A reference into the record: the report below is made from these changes, so they have to
    // come before RunReportJson.
    TCoreResult& wrong = run.Cores[1];
    wrong.PhysicalCore = 1;
    wrong.Thread = 2;
    wrong.Retest = TRetestResult{.Core = 2, .Runs = 5, .Reproduced = 3, .OtherCore = 3};
    TCoreResult& checked = run.Cores[2];
    // Replaces the outcome from FinishedRun, where this core had too little load.
    checked.Outcome = TCoreOutcome::MachineCheck;
    checked.MachineChecks = 2;
    checked.Errors = 2;
    const QJsonObject report = RunReportJson(run);
    EXPECT_EQ(report["pattern"], "bursts");
    EXPECT_EQ(report["order"], "spread");
    EXPECT_EQ(report["threads"], 2);
    EXPECT_EQ(report["idle_seconds"], 30);
    EXPECT_EQ(report["retests"], 5);
    const QJsonObject core = report["cores"][1].toObject();
    EXPECT_EQ(core["physical_core"], 1);
    EXPECT_EQ(core["thread"], 2);
    // OtherWrong was left unset, and that reads as "correct". The message is the same sentence
    // RetestText gives for these numbers.
    EXPECT_EQ(core["retest"].toObject(),
              (QJsonObject{{"runs", 5},
                           {"reproduced", 3},
                           {"other_core", 3},
                           {"other_result", "correct"},
                           {"message", "reproduced 3 of 5 on Core 2; correct on Core 3"}}));
    EXPECT_EQ(report["cores"][2]["result"], "machine check");
    EXPECT_EQ(report["cores"][2]["machine_checks"], 2);

    QTemporaryDir folder;
    WriteRunReport(run, folder.filePath("run.csv"));
    // Core 2's row ends with its place, its machine checks, its retest and no partner; core 3's
    // follows.
    const QByteArray csv = Bytes(folder.filePath("run.csv"));
    // Read from the left: the comma after an empty max_ghz, physical core 1, thread 2, no machine
    // checks, the retest, then an empty partner before the line end. The message has a semicolon
    // but no comma, so it stands without quotes.
    EXPECT_TRUE(csv.contains(",1,2,0,reproduced 3 of 5 on Core 2; correct on Core 3,\r\n"
                             "3,4,machine check,"))
        << csv.toStdString();
}

// The sentence grows with what is known: the count first, then the other core if one was tried,
// then a warning if that came out wrong too. The last case has no other core and ends after the
// count. No runs at all still gives "0 of 0".
TEST(RunRetest, TextTellsWhereTheBlockCameOutWrong) {
    const struct {
        TRetestResult retest;
        const char* text;
    } cases[] = {
        {{.Core = 5, .Runs = 10, .Reproduced = 3, .OtherCore = 2},
         "reproduced 3 of 10 on Core 5; correct on Core 2"},
        {{.Core = 5, .Runs = 10, .Reproduced = 10, .OtherCore = 2, .OtherWrong = true},
         "reproduced 10 of 10 on Core 5; wrong on Core 2 too: the fault may not be the core's"},
        {{.Core = 1, .Runs = 0, .Reproduced = 0, .OtherCore = 2},
         "reproduced 0 of 0 on Core 1; "
         "correct on Core 2"},
        {{.Core = 1, .Runs = 4, .Reproduced = 1}, "reproduced 1 of 4 on Core 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetestText(c.retest), c.text);
}

TEST(RunReport, AnInterruptedRunHasNoEnd) {
    TRunRecord run = FinishedRun();
    run.Outcome = TRunOutcome::Interrupted;
    // An invalid QDateTime stands for a run without an end and must become null, not an empty
    // string.
    run.Ended = QDateTime();
    // Qt's own ISO form would end a UTC time in "Z". The report writes the offset in digits, so
    // all its times have the same shape.
    run.Started = QDateTime(QDate(2026, 12, 15), QTime(14, 2, 11), Qt::UTC);
    const QJsonObject report = RunReportJson(run);
    EXPECT_EQ(report["result"], "interrupted");
    EXPECT_TRUE(report["ended"].isNull());
    EXPECT_EQ(report["started"], "2026-12-15T14:02:11+00:00");
}

TEST(RunReport, TheExtensionChoosesJsonOrCsv) {
    QTemporaryDir folder;
    TRunRecord run = FinishedRun();
    // Gives one row a partner, so the last column is seen both filled and empty.
    run.Cores[1].PartnerCpu = 9;
    // Capitals in the extension make no difference, here or in "run.Csv" below.
    WriteRunReport(run, folder.filePath("run.JSON"));
    const QJsonDocument saved = QJsonDocument::fromJson(Bytes(folder.filePath("run.JSON")));
    // The file has to parse back to the very object RunReportJson builds, so both ways to the
    // report agree.
    EXPECT_EQ(saved.object(), RunReportJson(run));

    WriteRunReport(run, folder.filePath("run.Csv"));
    // Compares every byte. Values that are not known are empty fields, while counts and places
    // left unset are 0. Quotes inside the message are doubled, and its own line break stays a bare
    // \n although rows end in \r\n.
    EXPECT_EQ(Bytes(folder.filePath("run.Csv")),
              "core,cpu,result,first_error_round,first_error_after_seconds,first_error_message,"
              "errors,tested_seconds,max_celsius,max_ghz,physical_core,thread,machine_checks,"
              "retest_message,partner_cpu\r\n"
              "1,0,passed,,,,0,180,71.5,4.25,0,0,0,,\r\n"
              "2,2,failed,2,12.5,\"sum 3, \"\"expected\"\" 4\nat lane 7\",3,180,,,0,0,0,,9\r\n"
              "3,4,not enough load,,,,0,179.5,,,0,0,0,,\r\n"
              "4,6,skipped,,,,0,0,,,0,0,0,,\r\n"
              "5,8,froze the machine?,3,,froze,0,120,,,0,0,0,,\r\n"
              "6,10,untested,,,,0,0,,,0,0,0,,\r\n");
}

TEST(RunReport, AnotherExtensionOrARunningRunWritesNothing) {
    QTemporaryDir folder;
    const QString existing = folder.filePath("run.txt");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    // Closing puts the text on disk before the calls below get a chance to overwrite it.
    file.close();
    // What counts is the last extension of a file name: "run.json.bak" ends in bak, and "run.csv/"
    // names a folder with no file name after it.
    for (const char* name : {"run.txt", "run", "run.json.bak", "run.csv/"}) {
        EXPECT_THROW(WriteRunReport(FinishedRun(), folder.filePath(name)), Exception) << name;
    }
    EXPECT_EQ(Bytes(existing), "kept");
    // Hidden files are listed too, so a temporary file left behind by a refused report would show
    // up.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"run.txt"});

    TRunRecord running = FinishedRun();
    // The name is a valid one and the rest of the record is complete, so the outcome alone causes
    // the refusal.
    running.Outcome = TRunOutcome::Running;
    EXPECT_THROW(WriteRunReport(running, folder.filePath("run.json")), Exception);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("run.json")));
    // Folders are not created on the way. This is a failure to create the file, with its own
    // exception type, unlike the refusals above.
    EXPECT_THROW(WriteRunReport(FinishedRun(), folder.filePath("missing/run.json")), EFCreateError);
}

} // namespace
