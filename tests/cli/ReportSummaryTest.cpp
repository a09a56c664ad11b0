// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReportSummary.h"
#include "cli/RunModes.h"
#include "support/CapturedStreams.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A report as the program writes it, cut to what the summary reads; `Host` empty: none.
QByteArray Report(const char* Host, const char* Result, const QList<const char*>& Cores) {
    QByteArray cores;
    for (qsizetype k = 0; k < Cores.size(); ++k)
        cores += QStringLiteral(R"(%1{"core": %2, "cpu": %3, "result": "%4", "errors": 0})")
                     .arg(k == 0 ? "" : ", ")
                     .arg(k + 1)
                     .arg(k)
                     .arg(QLatin1String(Cores[k]))
                     .toUtf8();
    const QByteArray host = *Host != 0 ? QByteArray(R"("host": ")") + Host + "\", " : QByteArray();
    return "{\"program\": \"Haldrix\", \"schema_version\": \"1.0\", " + host + "\"result\": \"" +
           Result + "\", \"cores\": [" + cores + "]}";
}

class ReportSummary : public ::testing::Test {
protected:
    void Put(const QString& Name, const QByteArray& Bytes) {
        QFile file(folder.filePath(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(Bytes), Bytes.size());
    }
    // The mode's exit status; its standard output and error land in `output` and `errors`.
    int Summarize(TCommandLineRun::TFormat Format = TCommandLineRun::Text,
                  const QString& Folder = {}) {
        TCommandLineRun run;
        run.Mode = TCommandLineRun::Summarize;
        run.Format = Format;
        run.SummaryFolder = Folder.isEmpty() ? folder.path() : Folder;
        TCapturedStreams caught;
        const int status = CaptureStreams(caught, [&](std::FILE* Out, std::FILE* Err) {
            return RunSummarizeMode(run, Out, Err);
        });
        output = caught.Output;
        errors = caught.Errors;
        return status;
    }

    QTemporaryDir folder;
    QString output;
    QString errors;
};

TEST_F(ReportSummary, ATableOfHostsByCoresNamedByTheirHostFieldOrFileName) {
    Put("web2.json", Report("", "failed", {"passed", "failed", "passed"}));
    Put("report-a.json", Report("db1", "passed", {"passed", "passed"}));
    Put("notes.txt", "not a report");
    EXPECT_EQ(Summarize(), 1);
    EXPECT_EQ(output, "host  run     core 1  core 2  core 3\n"
                      "db1   passed  passed  passed  -\n"
                      "web2  failed  passed  failed  passed\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();

    EXPECT_EQ(Summarize(TCommandLineRun::Csv), 1);
    EXPECT_EQ(output, "host,run,core 1,core 2,core 3\r\n"
                      "db1,passed,passed,passed,-\r\n"
                      "web2,failed,passed,failed,passed\r\n");
}

TEST_F(ReportSummary, CsvQuotesAHostNameThatNeedsIt) {
    Put("a.json", Report("rack 1, \\\"top\\\"", "passed", {"passed"}));
    EXPECT_EQ(Summarize(TCommandLineRun::Csv), 0);
    EXPECT_EQ(output, "host,run,core 1\r\n\"rack 1, \"\"top\"\"\",passed,passed\r\n");
}

// A core fails the summary as it failed --cycle: a wrong result, a machine check, a freeze. A
// report it cannot read is bad usage whatever the others say, since it may be the failed host's.
TEST_F(ReportSummary, ExitStatusTellsFailedCoresAndUnreadableReports) {
    const struct {
        QList<std::pair<const char*, QByteArray>> files;
        int status;
        const char* complaint; // a part of standard error; empty: none
    } cases[] = {
        {{{"a.json", Report("", "passed", {"passed", "passed"})},
          {"b.json", Report("", "unchecked", {"unchecked"})}},
         0,
         ""},
        {{{"a.json", Report("", "stopped", {"passed", "stopped", "skipped"})},
          {"b.json", Report("", "incomplete", {"passed", "not enough load"})}},
         0,
         ""},
        {{{"a.json", Report("", "passed", {"passed"})},
          {"b.json", Report("", "stopped", {"passed", "failed"})}},
         1,
         ""},
        {{{"a.json", Report("", "failed", {"passed", "machine check"})}}, 1, ""},
        {{{"a.json", Report("", "interrupted", {"froze the machine?", "untested"})}}, 1, ""},
        {{{"a.json", Report("", "failed", {"passed"})}}, 1, ""},
        {{{"a.json", Report("", "passed", {"passed"})}, {"b.json", "{\"cores\": 3}"}},
         2,
         "b.json is no Haldrix report"},
        {{{"a.json", Report("", "failed", {"failed"})}, {"b.json", "{ cut"}},
         2,
         "b.json is no Haldrix report"},
        {{{"a.json", "{\"result\": \"passed\", \"cores\": [{\"core\": \"1\", \"result\": "
                     "\"passed\"}]}"}},
         2,
         "a.json is no Haldrix report"},
        {{}, 2, "holds no reports (*.json)"},
    };
    for (const auto& c : cases) {
        QTemporaryDir each;
        for (const auto& [name, bytes] : c.files) {
            QFile file(each.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        EXPECT_EQ(Summarize(TCommandLineRun::Text, each.path()), c.status)
            << c.complaint << " / " << output.toStdString();
        if (*c.complaint == 0)
            EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        else
            EXPECT_TRUE(errors.contains(QLatin1String(c.complaint))) << errors.toStdString();
    }
}

// A report that is a link to nothing, a FIFO or a folder is told, not passed over; a FIFO is not
// opened, which would wait for a writer for ever.
TEST_F(ReportSummary, EntriesThatAreNoFilesAreToldAsUnreadable) {
    Put("a.json", Report("db1", "failed", {"failed"}));
    ASSERT_TRUE(QFile::link(folder.filePath("gone"), folder.filePath("b.json")));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath("c.json")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir("d.json"));
    EXPECT_EQ(Summarize(), 2);
    EXPECT_EQ(output, "host  run     core 1\ndb1   failed  failed\n");
    EXPECT_EQ(errors, "haldrix: " + folder.filePath("b.json") +
                          " cannot be read: it is a link to nothing\nhaldrix: " +
                          folder.filePath("c.json") + " cannot be read: it is no regular file\n")
        << errors.toStdString();
}

// What a report says of its host reaches the terminal as text, never as a control sequence;
// a backslash is doubled, so that an escape and a name that spells one differ.
TEST_F(ReportSummary, ControlCharactersOfAReportArePrintedEscaped) {
    const struct {
        const char* json; // the host field, as JSON writes it
        const char* shown;
    } cases[] = {
        {"db1", "db1"},
        {"evil\\u001b]0;owned\\u0007", "evil\\x1b]0;owned\\x07"},
        {"two\\nlines\\r", "two\\nlines\\r"},
        {"tab\\there", "tab\\there"},
        {"back\\\\slash", "back\\\\slash"},
        {"del\\u007f c1\\u009b", "del\\x7f c1\\x9b"},
        {"right\\u202eto left", "right\\u{202e}to left"},
        {"gr\\u00fc\\u00dfe", "gr\u00fc\u00dfe"},
    };
    for (const auto& c : cases) {
        QTemporaryDir each;
        QFile file(each.filePath("a.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Report(c.json, "passed\\u001b[2J", {"passed", "failed\\u0007"}));
        file.close();
        const QString shown = QString::fromUtf8(c.shown);
        ASSERT_FALSE(shown.contains(QStringLiteral("  "))) << "the columns are told apart so";
        // "failed\a" is no word of a failed core.
        EXPECT_EQ(Summarize(TCommandLineRun::Text, each.path()), 0) << c.json;
        const QStringList lines = output.split(u'\n');
        ASSERT_EQ(lines.size(), 3) << output.toStdString();
        EXPECT_EQ(lines[1].split(QRegularExpression("  +")),
                  (QStringList{shown, "passed\\x1b[2J", "passed", "failed\\x07"}))
            << c.json << ": " << output.toStdString();
        EXPECT_EQ(Summarize(TCommandLineRun::Csv, each.path()), 0) << c.json;
        EXPECT_EQ(output,
                  "host,run,core 1,core 2\r\n" + shown + ",passed\\x1b[2J,passed,failed\\x07\r\n")
            << c.json;
    }
    // A file's name is shown as it is escaped, the folder's too.
    QTemporaryDir each;
    QFile bad(each.filePath("x\033[2J.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ cut");
    bad.close();
    EXPECT_EQ(Summarize(TCommandLineRun::Text, each.path()), 2);
    EXPECT_EQ(errors, "haldrix: " + each.path() + "/x\\x1b[2J.json is no Haldrix report\n")
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(u'\033'));
}

// Standard output on a full disk loses the table: a fleet that passed is then incomplete, and
// one with a failed core still fails.
TEST_F(ReportSummary, AnOutputThatCannotBeWrittenIsToldAndLosesNoFailure) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    for (const auto& [result, status] : {std::pair{"passed", RunExitStatus::Incomplete},
                                         std::pair{"failed", RunExitStatus::WrongResult}}) {
        Put("a.json", Report("", result, {"passed", result}));
        TCommandLineRun run;
        run.Mode = TCommandLineRun::Summarize;
        run.SummaryFolder = folder.path();
        TCapturedStreams caught;
        EXPECT_EQ(CaptureStreams(
                      caught,
                      [&](std::FILE*, std::FILE* Err) { return RunSummarizeMode(run, full, Err); }),
                  status)
            << result;
        EXPECT_TRUE(
            caught.Errors.contains("haldrix: cannot write its output: No space left on device\n"))
            << caught.Errors.toStdString();
    }
    std::fclose(full);
}

TEST_F(ReportSummary, AFolderThatCannotBeReadIsBadUsage) {
    EXPECT_EQ(Summarize(TCommandLineRun::Text, folder.filePath("missing")), 2);
    EXPECT_EQ(errors, "haldrix: --summarize: " + folder.filePath("missing") +
                          " is no folder that can be read\n");
    EXPECT_TRUE(output.isEmpty());
}

} // namespace
