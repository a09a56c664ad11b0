// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LoadRecord.h"
#include "cli/RunModes.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/Processors.h"
#include "stability/ReplayCommand.h"
#include "stability/RunReport.h"
#include "support/FakeSysfs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the load mode on real cores and compares what it leaves behind: the exit status, the JSON
// report, the metrics text and the terminal lines. The tests fill in a TCommandLineRun by hand, so
// no command line is parsed here, and give the mode temporary files for its two streams. Files and
// streams are read only after RunLoadMode has returned. One test skips the mode and makes its
// record from a session it does not start, to check long durations without waiting for them.
QByteArray Contents(const QString& Path) {
    QFile file(Path);
    // A file that cannot be opened reads as empty, so a missing report becomes an empty JSON
    // object and the expectations on its fields fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A load of two cores for a second, one of them drilled: the report has a row per core in the
// stability test's format, and the metrics file tells the same.
TEST(LoadReport, WritesARowPerCoreWithItsTimeLoadedAndErrors) {
    // Cores count from 1, and the run below loads cores 1 and 2.
    if (Processors::Count() < 2)
        GTEST_SKIP() << "needs two processors";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TCommandLineRun run;
    run.Mode = TCommandLineRun::Load;
    run.Settings.KindKey = "int";
    run.Settings.Cores = {1, 2};
    run.For = 1s;
    // The drill makes core 2 report a wrong result on sound hardware, which is why the run must
    // end with WrongResult while core 1 passes.
    run.DrillCore = 2;
    run.ReportPath = folder.filePath("r.json");
    run.MetricsPath = folder.filePath("m.prom");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(RunLoadMode(run, out, err), RunExitStatus::WrongResult);
    std::fclose(out);
    std::fclose(err);

    const QJsonObject report = QJsonDocument::fromJson(Contents(run.ReportPath)).object();
    EXPECT_EQ(report.value("program"), "Haldrix");
    EXPECT_EQ(report.value("mode"), "load");
    EXPECT_EQ(report.value("kind"), "int");
    EXPECT_EQ(report.value("result"), "failed");
    // A load is told in the stability test's terms: --for becomes the seconds per core, in one
    // round with its cores all at once.
    EXPECT_EQ(report.value("seconds_per_core"), 1);
    EXPECT_EQ(report.value("rounds"), 1);
    EXPECT_EQ(report.value("all_at_once"), true);
    EXPECT_TRUE(report.value("ended").isString());
    const QJsonArray cores = report.value("cores").toArray();
    // Must stop the test on failure, as the rows are indexed next.
    ASSERT_EQ(cores.size(), 2);
    const QJsonObject passed = cores[0].toObject();
    const QJsonObject failed = cores[1].toObject();
    EXPECT_EQ(passed.value("core"), 1);
    EXPECT_EQ(passed.value("cpu"), Processors::CpuOfCore(1));
    EXPECT_EQ(passed.value("result"), "passed");
    EXPECT_EQ(passed.value("errors"), 0);
    EXPECT_EQ(passed.value("machine_checks"), 0);
    EXPECT_GE(passed.value("tested_seconds").toDouble(), 1.0);
    EXPECT_EQ(failed.value("core"), 2);
    EXPECT_EQ(failed.value("result"), "failed");
    EXPECT_GE(failed.value("errors").toInt(), 1);
    EXPECT_TRUE(failed.value("first_error")
                    .toObject()
                    .value("message")
                    .toString()
                    .startsWith("Core 2: wrong result"))
        << QJsonDocument(failed).toJson().toStdString();
    // It was let go at its wrong result, before the load's end.
    EXPECT_LT(failed.value("tested_seconds").toDouble(), passed.value("tested_seconds").toDouble());

    const QByteArray metrics = Contents(run.MetricsPath);
    // The CPU label is looked up, not written as a number, because which CPU carries core 2
    // depends on the machine.
    EXPECT_TRUE(metrics.contains("haldrix_core_outcome{core=\"2\",cpu=\"" +
                                 QByteArray::number(Processors::CpuOfCore(2)) +
                                 "\",outcome=\"failed\"} 1"))
        << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("haldrix_run_outcome{outcome=\"failed\"} 1"))
        << metrics.toStdString();
}

// The memory's EDAC counters rise during a load: the report counts them, blamed on no core, and
// an uncorrected one fails the load that its core passed, as it fails a stability run.
TEST(LoadReport, CountsTheMemorysErrorsAndAnUncorrectedOneFailsTheLoad) {
    struct TCase {
        const char* Counter;
        int Status;
        const char* Result;
        // Only the rise counts: a counter that goes from 5 to 7 gives 2, and the one left at 5
        // gives 0.
        int Corrected;
        int Uncorrected;
        const char* EndLine;
    };
    const TCase cases[] = {
        {"ce_count", RunExitStatus::Passed, "passed", 2, 0, ": no wrong results\n"},
        {"ue_count", RunExitStatus::WrongResult, "failed", 0, 2,
         ": no wrong results; 2 uncorrected memory errors\n"},
    };
    for (const TCase& c : cases) {
        FakeSysfs sys;
        sys.Write("devices/system/edac/mc/mc0/ce_count", "5\n"); // from before the load
        sys.Write("devices/system/edac/mc/mc0/ue_count", "5\n");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        TCommandLineRun run;
        run.Mode = TCommandLineRun::Load;
        run.Settings.KindKey = "int";
        run.Settings.Cores = {1};
        run.For = 1s;
        run.ReportPath = folder.filePath("r.json");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        // Once the load runs, and so after its watch took the counts it starts from.
        QTimer::singleShot(0, [&] {
            // The zero timer fires only when an event loop runs on this thread, which happens
            // inside RunLoadMode. Written before that call, the 7 would be the starting count and
            // the rise would be 0.
            sys.Write(QStringLiteral("devices/system/edac/mc/mc0/") + c.Counter, "7\n");
        });
        EXPECT_EQ(RunLoadMode(run, out, err, {}, sys.Root()), c.Status) << c.Counter;
        QFile terminal;
        ASSERT_TRUE(terminal.open(out, QIODevice::ReadOnly));
        // The stream still stands where the mode stopped writing, so reading without the seek
        // would miss its lines.
        terminal.seek(0);
        const QByteArray said = terminal.readAll();
        // QFile does not own a FILE* it was opened on: this close only flushes, and fclose below
        // ends the stream.
        terminal.close();
        std::fclose(out);
        std::fclose(err);

        // The time may have any length. EndLine closes with a newline, so the passed case cannot
        // match a line that goes on with "; 2 uncorrected memory errors".
        EXPECT_TRUE(QString::fromUtf8(said).contains(
            QRegularExpression(QStringLiteral("\\nLoad ended after [\\d:]+") + c.EndLine)))
            << said.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(Contents(run.ReportPath)).object();
        EXPECT_EQ(report.value("result").toString(), c.Result) << c.Counter;
        const QJsonObject memory = report.value("memory_errors").toObject();
        EXPECT_EQ(memory.value("corrected").toInteger(), c.Corrected) << c.Counter;
        EXPECT_EQ(memory.value("uncorrected").toInteger(), c.Uncorrected) << c.Counter;
        // Holds for both counters: the uncorrected errors fail the run but leave the core's own
        // row passed.
        EXPECT_EQ(report.value("cores").toArray()[0].toObject().value("result"), "passed")
            << c.Counter;
    }
}

// A load's time is its --for, a day or more as well: the report and its replay tell it whole.
TEST(LoadReport, ALoadKeepsATimeLongerThanADay) {
    TWorkerPool pool;
    TLoadSession load(pool);
    // 24h is 86400 s, the most that --seconds takes; 48h (172800 s) and 1000h (3600000 s) lie
    // beyond it and must not be cut down to it.
    for (const std::chrono::seconds time : {24h, 48h, 1000h}) {
        TLoadRecord record(LoadKinds().front(), {1}, 1, TLoadPattern::Steady, time);
        const TRunRecord& ended = record.Record(load, true, false);
        EXPECT_EQ(RunReportJson(ended).value("seconds_per_core").toInteger(), time.count());
        const QString replay = ReplayCommand(ended);
        // The spaces on both sides make this match a whole argument, so a time with digits lost or
        // added does not pass.
        EXPECT_TRUE(replay.contains(QStringLiteral(" --for %1s ").arg(time.count())))
            << replay.toStdString();
    }
}

// A report that cannot be named so is refused before any core is loaded.
TEST(LoadReport, RefusesAReportOfAnotherKind) {
    QTemporaryDir folder;
    TCommandLineRun run;
    run.Mode = TCommandLineRun::Load;
    run.Settings.Cores = {1};
    run.For = 1s;
    run.ReportPath = folder.filePath("r.txt");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(RunLoadMode(run, out, err), RunExitStatus::BadUsage);
    // The mode has just written to this stream; C requires repositioning before it is read.
    std::rewind(err);
    char line[200] = {};
    EXPECT_TRUE(std::fgets(line, sizeof line, err));
    EXPECT_TRUE(QByteArray(line).startsWith("haldrix: --report: " + run.ReportPath.toUtf8() +
                                            " does not end in .json"))
        << line;
    std::fclose(out);
    std::fclose(err);
    // The refusal must leave no file behind either.
    EXPECT_FALSE(QFile::exists(run.ReportPath));
}

} // namespace
