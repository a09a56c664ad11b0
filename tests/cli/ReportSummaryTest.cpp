// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReportSummary.h"
#include "cli/RunModes.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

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
        char* out = nullptr;
        char* err = nullptr;
        size_t outSize = 0;
        size_t errSize = 0;
        std::FILE* outFile = open_memstream(&out, &outSize);
        std::FILE* errFile = open_memstream(&err, &errSize);
        const int status = RunSummarizeMode(run, outFile, errFile);
        std::fclose(outFile);
        std::fclose(errFile);
        output = QString::fromUtf8(out, qsizetype(outSize));
        errors = QString::fromUtf8(err, qsizetype(errSize));
        std::free(out);
        std::free(err);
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

// Any failed core fails the summary; a report it cannot read is bad usage, since it may hide one.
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
        {{{"a.json", Report("", "passed", {"passed"})},
          {"b.json", Report("", "stopped", {"passed", "failed"})}},
         1,
         ""},
        {{{"a.json", Report("", "passed", {"passed"})}, {"b.json", "{\"cores\": 3}"}},
         2,
         "b.json is no Haldrix report"},
        {{{"a.json", Report("", "failed", {"failed"})}, {"b.json", "{ cut"}},
         1,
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

TEST_F(ReportSummary, AFolderThatCannotBeReadIsBadUsage) {
    EXPECT_EQ(Summarize(TCommandLineRun::Text, folder.filePath("missing")), 2);
    EXPECT_EQ(errors, "haldrix: --summarize: " + folder.filePath("missing") +
                          " is no folder that can be read\n");
    EXPECT_TRUE(output.isEmpty());
}

} // namespace
