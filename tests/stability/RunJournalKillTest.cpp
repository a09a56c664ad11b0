// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"
#include "support/Emulation.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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

        const std::optional<TUnfinishedRun> unfinished = NewestUnfinishedRun(folder.path());
        ASSERT_TRUE(unfinished);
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

        const std::optional<TUnfinishedRun> unfinished = NewestUnfinishedRun(folder.path());
        ASSERT_TRUE(unfinished);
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

} // namespace
