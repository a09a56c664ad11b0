// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "stability/MetricsFile.h"
#include "stability/RunReport.h"
#include "support/FileBytes.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks how the run report and the metrics file treat what already stands at their path: an old
// file on a full disk, a FIFO, or another user's symbolic link. One fixed record goes through a
// table of writers, so each case runs for JSON, CSV and metrics alike. A refused write must raise
// EFCreateError with the path and the reason, and must leave the existing entry as it was. The
// cases that need a full disk or the superuser are skipped where these cannot be had.
TRunRecord EndedRun() {
    TRunRecord run;
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, 1, {1, 2}, false};
    run.Version = "2.3";
    run.Started = QDateTime(QDate(2026, 12, 15), QTime(14, 0, 0), Qt::UTC);
    run.Ended = run.Started.addSecs(120);
    run.Outcome = TRunOutcome::Failed;
    run.Cores = {{.Core = 1, .Cpu = 0, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 60},
                 {.Core = 2,
                  .Cpu = 2,
                  .Outcome = TCoreOutcome::WrongResult,
                  .FirstError = TFirstError{1, 3.5, "sum 3, expected 4"},
                  .Errors = 1,
                  .TestedSeconds = 60}};
    return run;
}

// JSON and CSV both come through here with the same record, so it is the path that decides the
// format.
void WriteReport(const QString& Path) {
    WriteRunReport(EndedRun(), Path);
}

void WriteMetrics(const QString& Path) {
    WriteMetricsFile(EndedRun(), Path);
}

struct TWriter {
    const char* Name;
    void (*Write)(const QString& Path);
    const char* Holds; // a line of what it writes
};

// The message has a comma in it, so the CSV row must quote it to keep it one field. In that row, 1
// and 3.5 come from the first error, and the 1 and 60 after the message are the error count and
// the tested seconds.
const TWriter Writers[] = {
    {"run.json", WriteReport, "\"message\": \"sum 3, expected 4\""},
    {"run.csv", WriteReport, "2,2,failed,1,3.5,\"sum 3, expected 4\",1,60,"},
    {"haldrix.prom", WriteMetrics,
     "haldrix_core_wrong_results_total{core=\"2\",cpu=\"2\",kind=\"avx2\"} 1\n"},
};

// Lists hidden and system entries as well, the latter covering FIFOs and broken links. The result
// equals a single file name just when nothing else is in the folder.
std::string Entries(const QString& Folder) {
    return QDir(Folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(u' ')
        .toStdString();
}

// What the write raised; empty when it wrote.
std::string Refusal(const TWriter& Writer, const QString& Path) {
    // Another type of exception is not caught and fails the test, so the type is checked along
    // with the message.
    try {
        Writer.Write(Path);
    } catch (const EFCreateError& e) {
        return e.Message().toStdString();
    }
    return {};
}

// Builds the expected text through the exception itself, so the tests depend on the path and the
// reason but not on how the two are joined.
std::string Refused(const QString& Path, const QString& Reason) {
    return EFCreateError(Path, Reason).Message().toStdString();
}

// The report and the metrics once came out empty, the write's failure lost, in place of the old
// file.
TEST(ReportFiles, AFullDiskLeavesTheOldFileByteForByteAndTellsWhy) {
    TFullDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString path = disk.FilePath(writer.Name);
        const QByteArray old = QByteArray("the previous ") + writer.Name + '\n';
        WriteFileBytes(path, old);
        const QString message = disk.Raised([&] { writer.Write(path); });
        EXPECT_EQ(message.toStdString(), Refused(path, disk.Reason()));
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(Entries(QFileInfo(path).path()), writer.Name);

        // With room again, the same write goes through.
        writer.Write(path);
        EXPECT_TRUE(ReadFileBytes(path).contains(writer.Holds)) << ReadFileBytes(path).constData();
        // The next writer expects its own name alone in the listing, so this file has to go first.
        ASSERT_TRUE(QFile::remove(path));
    }
}

// A FIFO given as the file was once replaced by a regular one.
TEST(ReportFiles, AFifoIsRefusedAndStays) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        // The prefix goes in front so that the ending, which the report's format depends on, stays
        // in place.
        const QString fifo = folder.filePath(QStringLiteral("fifo-") + writer.Name);
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Nothing reads from this FIFO, so an ordinary blocking open for writing would hang here
        // instead of returning.
        EXPECT_EQ(Refusal(writer, fifo), Refused(fifo, "It is a FIFO"));
        struct stat status {};
        // lstat describes the entry itself, so a regular file put in the FIFO's place would show.
        ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
}

// A link planted by another user in a folder open to all once led the superuser's run to
// overwrite the superuser's file it pointed at.
TEST(ReportFiles, AnotherUsersLinkIsRefusedAndItsFileStays) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Open to all with the sticky bit set, as a shared temporary folder usually is.
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 01777), 0);
    const QString kept = folder.filePath("kept");
    WriteFileBytes(kept, "root's own");
    for (const TWriter& writer : Writers) {
        SCOPED_TRACE(writer.Name);
        const QString planted = folder.filePath(QStringLiteral("planted-") + writer.Name);
        ASSERT_TRUE(QFile::link(kept, planted));
        // lchown changes the owner of the link itself. chown would follow it and give away the
        // kept file, and the link would still be the superuser's.
        ASSERT_EQ(lchown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        EXPECT_EQ(Refusal(writer, planted),
                  Refused(planted, "It is a symbolic link that belongs to another user"));
        // The link must still be there and point to the same file, so replacing it would fail as
        // well as writing through it.
        EXPECT_EQ(QFile::symLinkTarget(planted).toStdString(), kept.toStdString());
    }
    EXPECT_EQ(ReadFileBytes(kept), "root's own");
}

} // namespace
