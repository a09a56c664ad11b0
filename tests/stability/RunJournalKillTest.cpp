// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Exceptions.h"
#include "stability/RunJournal.h"
#include "support/Emulation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <list>

namespace {

struct TLoaded {
    int Core = 0;
    int Round = 0;
};

// The last "loaded <core> <round>" line that the writer said before it died.
TLoaded LastLoaded(const QByteArray& Output) {
    TLoaded last;
    for (const QByteArray& line : Output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        // Lines of another form, such as the empty piece after the last line break, leave the
        // result alone. If none fits, Core stays 0, which the caller checks for.
        if (words.size() == 3 && words[0] == "loaded")
            last = {words[1].toInt(), words[2].toInt()};
    }
    return last;
}

// A run killed at a random moment leaves a journal whose last turn line names the core that was
// loaded, or the next one when the kill came after its line and before its load.
TEST(RunJournalKill, TheLastTurnLineNamesTheLoadedCore) {
    if (const std::string why = WhyNoProgramStarts(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int Cores = 4;
    for (int kill = 0; kill < 20; ++kill) {
        QTemporaryDir folder;
        QProcess writer;
        writer.start(JOURNAL_WRITER, {folder.path(), QString::number(Cores)});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << "the writer loaded no core";
        QThread::msleep(QRandomGenerator::global()->bounded(150));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        const TLoaded loaded = LastLoaded(writer.readAllStandardOutput());
        ASSERT_GT(loaded.Core, 0);

        const QStringList journals = QDir(folder.path()).entryList({"run-*.jsonl"}, QDir::Files);
        ASSERT_EQ(journals.size(), 1);
        const TJournalReading reading = ReadRunJournal(folder.filePath(journals[0]));
        EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
        ASSERT_TRUE(reading.Record);
        EXPECT_FALSE(reading.Ended);
        ASSERT_TRUE(reading.Record->LastTurn);
        const TTurn& last = *reading.Record->LastTurn;
        const bool same = last.Core == loaded.Core && last.Round == loaded.Round;
        const bool wraps = loaded.Core == Cores;
        const bool next = last.Core == (wraps ? 1 : loaded.Core + 1) &&
                          last.Round == loaded.Round + (wraps ? 1 : 0) && !last.Finished;
        EXPECT_TRUE(same || next) << "loaded core " << loaded.Core << " round " << loaded.Round
                                  << ", journal's last turn core " << last.Core << " round "
                                  << last.Round;

        const TUnfinishedRuns found = FindUnfinishedRuns(folder.path());
        EXPECT_FALSE(found.RunningElsewhere) << "a killed writer holds no lock";
        ASSERT_EQ(found.Runs.size(), 1u);
        const TUnfinishedRun* unfinished = &found.Runs.front();
        if (!last.Finished) {
            EXPECT_TRUE(unfinished->Warning.contains(
                QStringLiteral("while Core %1 was under test").arg(last.Core)))
                << unfinished->Warning.toStdString();
        }
    }
}

// Killed while every core is parked after a turn, the run is blamed on that idle: no core froze
// the machine, and the warning says so.
TEST(RunJournalKill, AKillWhileIdleBlamesTheIdleAfterItsCore) {
    if (const std::string why = WhyNoProgramStarts(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int Cores = 4;
    for (const int idleAfter : {1, 3, Cores}) {
        QTemporaryDir folder;
        QProcess writer;
        writer.start(JOURNAL_WRITER,
                     {folder.path(), QString::number(Cores), QString::number(idleAfter)});
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray output;
        while (!output.contains("idle ") && writer.waitForReadyRead(10000))
            output += writer.readAllStandardOutput();
        ASSERT_EQ(output.trimmed().split('\n').last(), "idle " + QByteArray::number(idleAfter))
            << "the writer did not go idle";
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        const TUnfinishedRuns found = FindUnfinishedRuns(folder.path());
        ASSERT_EQ(found.Runs.size(), 1u);
        const TUnfinishedRun* unfinished = &found.Runs.front();
        EXPECT_TRUE(unfinished->Notes.isEmpty()) << unfinished->Notes.join('\n').toStdString();
        EXPECT_TRUE(unfinished->Warning.startsWith(
            QStringLiteral("The last stability test ended unexpectedly while idle after Core %1 ")
                .arg(idleAfter)))
            << unfinished->Warning.toStdString();
        for (const TCoreResult& core : unfinished->Record.Cores)
            EXPECT_FALSE(core.FrozeMachine) << "core " << core.Core;
        ASSERT_TRUE(unfinished->ResumeAt);
        EXPECT_EQ(unfinished->ResumeAt->Core, idleAfter == Cores ? 1 : idleAfter + 1);
    }
}

QByteArray Bytes(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A writer that has said `Line`, after the rest of its output.
bool Said(QProcess& Writer, const QByteArray& Line) {
    QByteArray output;
    while (!output.contains(Line + '\n') && Writer.waitForReadyRead(10000))
        output += Writer.readAllStandardOutput();
    return output.contains(Line + '\n');
}

class RunJournalLock : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = WhyNoProgramStarts(); !why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override {
        for (QProcess& writer : Writers) {
            writer.kill();
            writer.waitForFinished(10000);
        }
    }
    // A run of two cores in `folder`, idle after the first for as long as it lives.
    QProcess& IdleWriter() {
        QProcess& writer = Writers.emplace_back();
        writer.start(JOURNAL_WRITER, {Folder.path(), "2", "1"});
        EXPECT_TRUE(Said(writer, "idle 1")) << "the writer did not go idle";
        return writer;
    }
    static void Kill(QProcess& Writer) {
        Writer.kill();
        EXPECT_TRUE(Writer.waitForFinished(10000));
    }
    QStringList Journals() const {
        QStringList paths;
        for (const QString& name : QDir(Folder.path()).entryList({"run-*.jsonl"}, QDir::Files))
            paths << Folder.filePath(name);
        return paths;
    }

    QTemporaryDir Folder;
    std::list<QProcess> Writers;
};

// A window started while another process runs a test sees a run going on: it offers nothing,
// and neither it nor a third process writes into that journal. Once the writer is killed, the
// run is one that ended unexpectedly, and another process may resume it, alone.
TEST_F(RunJournalLock, AJournalBeingWrittenIsARunGoingOnElsewhere) {
    QProcess& writer = IdleWriter();
    ASSERT_EQ(Journals().size(), 1);
    const QString path = Journals()[0];
    const QByteArray written = Bytes(path);

    TUnfinishedRuns found = FindUnfinishedRuns(Folder.path());
    EXPECT_TRUE(found.RunningElsewhere);
    EXPECT_TRUE(found.Runs.empty());
    TUnfinishedRun seen;
    seen.Path = path;
    EXPECT_THROW(DeclineUnfinishedRun(seen), Exception);
    QProcess second;
    second.start(JOURNAL_WRITER, {"--resume", path});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(
        second.readAllStandardError().trimmed(),
        ("A stability test is running in another Haldrix with the journal " + path).toLocal8Bit());
    EXPECT_EQ(Bytes(path), written);

    Kill(writer);
    found = FindUnfinishedRuns(Folder.path());
    EXPECT_FALSE(found.RunningElsewhere);
    ASSERT_EQ(found.Runs.size(), 1u);
    EXPECT_EQ(found.Runs[0].Path, path);
    QProcess& resumed = Writers.emplace_back();
    resumed.start(JOURNAL_WRITER, {"--resume", path});
    ASSERT_TRUE(Said(resumed, "resumed"));
    found = FindUnfinishedRuns(Folder.path());
    EXPECT_TRUE(found.RunningElsewhere);
    EXPECT_TRUE(found.Runs.empty());
    EXPECT_THROW(TRunJournal::Reopen(path), Exception);
}

// Keeping the newest journals removes neither one being written nor one that a killed run left
// without an end, however old; the old ended ones go.
TEST_F(RunJournalLock, PruningSparesLiveAndUnfinishedJournals) {
    IdleWriter();
    ASSERT_EQ(Journals().size(), 1);
    const QString live = Journals()[0];
    QProcess& killed = IdleWriter();
    Kill(killed);
    ASSERT_EQ(Journals().size(), 2);
    const QString unfinished = Journals()[0] == live ? Journals()[1] : Journals()[0];

    TRunRecord run;
    run.Settings = {"spin", "Spin", 1, 1, {1}, false};
    run.Cores = {{.Core = 1, .Cpu = 0}};
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    QString oldestEnded;
    for (int i = 0; i <= TRunJournal::KeptJournals; ++i) {
        run.Started = later.addSecs(i);
        TRunJournal journal(Folder.path(), run);
        journal.End(TRunOutcome::Passed);
        if (i == 0)
            oldestEnded = journal.Path();
    }
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(unfinished));
    EXPECT_FALSE(QFileInfo::exists(oldestEnded));
    EXPECT_EQ(Journals().size(), TRunJournal::KeptJournals + 2);
    const TUnfinishedRuns found = FindUnfinishedRuns(Folder.path());
    EXPECT_TRUE(found.RunningElsewhere);
    ASSERT_EQ(found.Runs.size(), 1u);
    EXPECT_EQ(found.Runs[0].Path, unfinished);
}

} // namespace
