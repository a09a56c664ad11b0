// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"
#include "platform/os/Exceptions.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

QDateTime At(int Hour, int Minute, int Second) {
    return QDateTime(QDate(2026, 12, 15), QTime(Hour, Minute, Second));
}

TRunRecord SampleRun(const QDateTime& Started = At(14, 0, 0)) {
    TRunRecord run;
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, 2, {1, 3, 5}, true};
    run.Version = "2.3.9840.1234";
    run.Kernel = "6.1.0-18-amd64";
    run.Started = Started;
    for (int core : run.Settings.Cores)
        run.Cores.push_back({.Core = core, .Cpu = core + 7});
    return run;
}

TCoreResult Passed(int Core, double Seconds) {
    return {.Core = Core,
            .Outcome = TCoreOutcome::Passed,
            .TestedSeconds = Seconds,
            .MaxCelsius = 71.5,
            .MaxGHz = 4.25};
}

QByteArray Bytes(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Rewrite(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

class RunJournal : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString folder = home.filePath("runs");
};

TEST(RunsFolder, FollowsXdgStateHomeOnlyWhenItIsAnAbsolutePath) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QString home = QDir::homePath();
    const struct {
        const char* Value; // nullptr: unset
        QString Expected;
    } cases[] = {
        {"/var/tmp/state", "/var/tmp/state/Haldrix/runs/"},
        {"/var/tmp/state/", "/var/tmp/state/Haldrix/runs/"},
        {nullptr, home + "/.local/state/Haldrix/runs/"},
        {"", home + "/.local/state/Haldrix/runs/"},
        {"relative/state", home + "/.local/state/Haldrix/runs/"},
    };
    for (const auto& c : cases) {
        if (c.Value)
            qputenv("XDG_STATE_HOME", c.Value);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(RunsFolder(), c.Expected) << (c.Value ? c.Value : "unset");
    }
    qputenv("XDG_STATE_HOME", saved);
}

TEST_F(RunJournal, ReplaysAFinishedRunFieldByField) {
    const TRunRecord start = SampleRun();
    TRunJournal journal(folder, start);
    journal.Turn(1, 8, 1, At(14, 0, 1));
    journal.Result(Passed(1, 60), 1, At(14, 1, 1));
    journal.Turn(3, 10, 1, At(14, 1, 1));
    TCoreResult failed{.Core = 3,
                       .Outcome = TCoreOutcome::WrongResult,
                       .FirstError = TFirstError{1, 12.5, "FMA sum 3.0 instead of 4.0"},
                       .Errors = 4,
                       .TestedSeconds = 60};
    journal.Result(failed, 1, At(14, 2, 1));
    journal.Turn(5, 12, 1, At(14, 2, 1));
    journal.Result({.Core = 5, .Outcome = TCoreOutcome::NotEnoughLoad, .TestedSeconds = 59.5}, 1,
                   At(14, 3, 1));
    journal.End(TRunOutcome::Failed, At(14, 3, 2));

    EXPECT_EQ(QFileInfo(journal.Path()).fileName(),
              "run-" + start.Started.toUTC().toString("yyyyMMdd'T'HHmmss'Z'") + ".jsonl");
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Ended);
    const TRunRecord& run = *reading.Record;
    EXPECT_EQ(run.Settings.KindKey, "avx2");
    EXPECT_EQ(run.Settings.KindCaption, "AVX2 + FMA, checked");
    EXPECT_EQ(run.Settings.SecondsPerCore, 60);
    EXPECT_EQ(run.Settings.Rounds, 2);
    EXPECT_EQ(run.Settings.Cores, (QList<int>{1, 3, 5}));
    EXPECT_TRUE(run.Settings.StopOnError);
    EXPECT_EQ(run.Version, "2.3.9840.1234");
    EXPECT_EQ(run.Kernel, "6.1.0-18-amd64");
    EXPECT_EQ(run.Started, At(14, 0, 0));
    EXPECT_EQ(run.Ended, At(14, 3, 2));
    EXPECT_EQ(run.Outcome, TRunOutcome::Failed);
    ASSERT_EQ(run.Cores.size(), 3u);
    const TCoreResult& first = run.Cores[0];
    EXPECT_EQ(first.Core, 1);
    EXPECT_EQ(first.Cpu, 8);
    EXPECT_EQ(first.Outcome, TCoreOutcome::Passed);
    EXPECT_EQ(first.TestedSeconds, 60);
    EXPECT_EQ(first.MaxCelsius, 71.5);
    EXPECT_EQ(first.MaxGHz, 4.25);
    EXPECT_FALSE(first.FirstError);
    const TCoreResult& second = run.Cores[1];
    EXPECT_EQ(second.Cpu, 10);
    EXPECT_EQ(second.Outcome, TCoreOutcome::WrongResult);
    EXPECT_EQ(second.Errors, 4);
    ASSERT_TRUE(second.FirstError);
    EXPECT_EQ(second.FirstError->Round, 1);
    EXPECT_EQ(second.FirstError->AfterSeconds, 12.5);
    EXPECT_EQ(second.FirstError->Message, "FMA sum 3.0 instead of 4.0");
    EXPECT_FALSE(second.MaxCelsius);
    EXPECT_FALSE(second.MaxGHz);
    EXPECT_EQ(run.Cores[2].Outcome, TCoreOutcome::NotEnoughLoad);
    EXPECT_EQ(run.Cores[2].TestedSeconds, 59.5);
    for (const TCoreResult& core : run.Cores)
        EXPECT_FALSE(core.FrozeMachine) << core.Core;
    ASSERT_TRUE(run.LastTurn);
    EXPECT_EQ(run.LastTurn->Core, 5);
    EXPECT_TRUE(run.LastTurn->Finished);
    EXPECT_FALSE(NewestUnfinishedRun(folder));
}

TEST_F(RunJournal, AnUnfinishedRunNamesTheCoreUnderTestAndWhereToGoOn) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1, At(14, 0, 0));
    journal.Result(Passed(1, 60), 1, At(14, 1, 0));
    journal.Turn(3, 10, 1, At(14, 1, 0));
    journal.Result(Passed(3, 60), 1, At(14, 2, 0));
    journal.Turn(5, 12, 1, At(14, 2, 0));
    journal.Result(Passed(5, 60), 1, At(14, 2, 11));
    journal.Turn(1, 8, 2, At(14, 2, 11));
    journal.Result(Passed(1, 120), 2, At(14, 3, 11));
    journal.Turn(3, 10, 2, At(14, 3, 11));

    const std::optional<TUnfinishedRun> run = NewestUnfinishedRun(folder);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Path, journal.Path());
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly while Core 3 was under "
                            "test (AVX2 + FMA, checked, round 2, since 14:03:11); the machine may "
                            "have frozen on that core");
    EXPECT_TRUE(run->Notes.isEmpty());
    EXPECT_EQ(run->Record.Outcome, TRunOutcome::Interrupted);
    EXPECT_FALSE(run->Record.Ended.isValid());
    const TCoreResult& frozen = run->Record.Cores[1];
    EXPECT_TRUE(frozen.FrozeMachine);
    EXPECT_EQ(frozen.Outcome, TCoreOutcome::UnderTest);
    EXPECT_EQ(frozen.TestedSeconds, 60) << "the rounds it finished stay";
    ASSERT_TRUE(frozen.FirstError);
    EXPECT_EQ(frozen.FirstError->Round, 2);
    EXPECT_FALSE(frozen.FirstError->AfterSeconds);
    EXPECT_FALSE(run->Record.Cores[0].FrozeMachine);
    EXPECT_EQ(run->Record.Cores[0].TestedSeconds, 120);
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 2);
}

TEST_F(RunJournal, AnUnexpectedEndWithoutACoreUnderTestSaysSo) {
    {
        TRunJournal journal(folder, SampleRun(At(14, 0, 0)));
        const std::optional<TUnfinishedRun> run = NewestUnfinishedRun(folder);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly before its first core "
                                "was loaded (AVX2 + FMA, checked, started 14:00:00)");
        EXPECT_EQ(run->ResumeAt->Core, 1);
        EXPECT_EQ(run->ResumeAt->Round, 1);
    }
    TRunJournal journal(folder, SampleRun(At(15, 0, 0)));
    journal.Turn(5, 12, 1, At(15, 0, 0));
    journal.Result(Passed(5, 60), 1, At(15, 1, 0));
    const std::optional<TUnfinishedRun> run = NewestUnfinishedRun(folder);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly between two cores, after "
                            "Core 5 (AVX2 + FMA, checked, round 1)");
    for (const TCoreResult& core : run->Record.Cores)
        EXPECT_FALSE(core.FrozeMachine);
    EXPECT_EQ(run->ResumeAt->Core, 1);
    EXPECT_EQ(run->ResumeAt->Round, 2);
}

// The idle's line follows the turn's result: a machine that stops after it froze during the
// idle, which no core is blamed for.
TEST_F(RunJournal, AnUnexpectedEndWhileIdleBlamesNoCore) {
    TRunRecord start = SampleRun();
    start.Settings.IdleSeconds = 30;
    TRunJournal journal(folder, start);
    journal.Turn(1, 8, 1, At(14, 0, 0));
    journal.Result(Passed(1, 60), 1, At(14, 1, 0));
    journal.Idle(1, 30, At(14, 1, 0));
    journal.Turn(3, 10, 1, At(14, 1, 30));
    journal.Result(Passed(3, 60), 1, At(14, 2, 30));
    journal.Idle(3, 30, At(14, 2, 30));

    const std::optional<TUnfinishedRun> run = NewestUnfinishedRun(folder);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->Notes.isEmpty()) << run->Notes.join('\n').toStdString();
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly while idle after Core 3 "
                            "(AVX2 + FMA, checked, round 1, 30 s of idle); no core was under load");
    EXPECT_EQ(run->Record.Settings.IdleSeconds, 30);
    for (const TCoreResult& core : run->Record.Cores) {
        EXPECT_FALSE(core.FrozeMachine) << core.Core;
        EXPECT_FALSE(core.FirstError) << core.Core;
    }
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 1);

    // The next turn line ends the idle: a stop then is blamed on its core again.
    journal.Turn(5, 12, 1, At(14, 3, 0));
    const std::optional<TUnfinishedRun> later = NewestUnfinishedRun(folder);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->Warning.contains("while Core 5 was under test"))
        << later->Warning.toStdString();
    EXPECT_TRUE(later->Record.Cores[2].FrozeMachine);
}

// An idle line that follows no finished turn of its core tells nothing true.
TEST_F(RunJournal, AnIdleLineOutOfPlaceIsSkipped) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1, At(14, 0, 0));
    journal.Idle(1, 30, At(14, 0, 5)); // its turn has no result yet
    journal.Result(Passed(1, 60), 1, At(14, 1, 0));
    journal.Idle(3, 30, At(14, 1, 0)); // not the core whose turn it follows
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_EQ(reading.Notes.size(), 2) << reading.Notes.join('\n').toStdString();
    ASSERT_TRUE(reading.Record && reading.Record->LastTurn);
    EXPECT_FALSE(reading.Record->LastTurn->IdleSeconds);
}

// Both hardware threads of a physical core take their turn together: a stop blames both, and
// the run goes on after the pair.
TEST_F(RunJournal, ATurnOfBothThreadsBlamesBothAndResumesAfterThem) {
    TRunRecord start = SampleRun();
    start.Settings.ThreadsPerCore = 2;
    start.Settings.Cores = {1, 3, 5};
    start.Cores = {{.Core = 1, .Cpu = 0, .PhysicalCore = 1, .Thread = 1},
                   {.Core = 3, .Cpu = 2, .PhysicalCore = 1, .Thread = 2},
                   {.Core = 5, .Cpu = 4, .PhysicalCore = 2, .Thread = 1}};
    TRunJournal journal(folder, start);
    journal.Turn(1, 0, 1, At(14, 0, 0), {3});

    const std::optional<TUnfinishedRun> run = NewestUnfinishedRun(folder);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->Notes.isEmpty()) << run->Notes.join('\n').toStdString();
    const std::vector<TCoreResult>& cores = run->Record.Cores;
    EXPECT_EQ(run->Record.Settings.ThreadsPerCore, 2);
    EXPECT_EQ(CoreName(cores[1]), "Core 3 (physical core 1, thread 2)");
    EXPECT_TRUE(run->Warning.contains("while Core 1 (with Core 3) was under test"))
        << run->Warning.toStdString();
    EXPECT_TRUE(cores[0].FrozeMachine);
    EXPECT_TRUE(cores[1].FrozeMachine);
    EXPECT_FALSE(cores[2].FrozeMachine);
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 1);
}

TEST(NextTurn, FollowsTheCoresThenTheRounds) {
    TRunRecord run = SampleRun();
    const struct {
        int Core, Round;
        std::optional<TResumePoint> Expected;
    } cases[] = {
        {1, 1, TResumePoint{3, 1}},
        {3, 2, TResumePoint{5, 2}},
        {5, 1, TResumePoint{1, 2}},
        {5, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        run.LastTurn = TTurn{c.Core, c.Round, At(14, 0, 0), false};
        const std::optional<TResumePoint> next = NextTurn(run);
        ASSERT_EQ(bool(next), bool(c.Expected)) << c.Core << " " << c.Round;
        if (next) {
            EXPECT_EQ(next->Core, c.Expected->Core) << c.Core << " " << c.Round;
            EXPECT_EQ(next->Round, c.Expected->Round) << c.Core << " " << c.Round;
        }
    }
    run.LastTurn.reset();
    EXPECT_EQ(NextTurn(run)->Core, 1);
}

// A power cut may end the file anywhere: at every length, the reader keeps every whole line,
// skips the cut one with a note, and the last whole turn line names the core under test.
TEST_F(RunJournal, AJournalCutAtAnyByteKeepsEveryWholeLine) {
    struct TLineEnd {
        qint64 Offset;
        int TurnCore; // 0: not a turn line
    };
    std::vector<TLineEnd> ends;
    TRunJournal journal(folder, SampleRun());
    const auto mark = [&](int core) {
        ends.push_back({QFileInfo(journal.Path()).size(), core});
    };
    mark(0);
    for (int round = 1; round <= 2; ++round)
        for (int core : {1, 3, 5}) {
            journal.Turn(core, core + 7, round);
            mark(core);
            journal.Result(Passed(core, 60.0 * round), round);
            mark(0);
        }
    journal.End(TRunOutcome::Passed);
    mark(0);
    const QByteArray whole = Bytes(journal.Path());
    for (qint64 length = 0; length <= whole.size(); ++length) {
        // A new file each time: rewriting one file makes the file system sync it at every close.
        const QString cut = home.filePath(QStringLiteral("cut%1.jsonl").arg(length));
        Rewrite(cut, whole.left(length));
        const TJournalReading reading = ReadRunJournal(cut);
        QFile::remove(cut);
        // A line missing only its line break is whole.
        int wholeLines = 0;
        int lastTurnCore = 0;
        bool atLineEnd = length == 0;
        for (const TLineEnd& end : ends)
            if (end.Offset - 1 <= length) {
                ++wholeLines;
                lastTurnCore = end.TurnCore ? end.TurnCore : lastTurnCore;
                atLineEnd = atLineEnd || end.Offset - 1 == length || end.Offset == length;
            }
        const QString damaged =
            QStringLiteral("Skipped a damaged line %1 of %2").arg(wholeLines + 1).arg(cut);
        EXPECT_EQ(reading.Notes.contains(damaged), !atLineEnd) << length;
        EXPECT_EQ(bool(reading.Record), wholeLines > 0) << length;
        if (!reading.Record)
            continue;
        EXPECT_EQ(reading.Ended, wholeLines == int(ends.size())) << length;
        EXPECT_EQ(reading.Record->LastTurn ? reading.Record->LastTurn->Core : 0, lastTurnCore)
            << length;
    }
}

TEST_F(RunJournal, DamagedOrUnknownLinesAreSkippedWithANote) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1);
    const QByteArray good = Bytes(journal.Path());
    const QByteArray damaged[] = {
        QByteArray(6, '\0'),
        "{\"event\":\"turn\",\"core\":3,\"cpu\":10,\"round\":1",
        "[1,2,3]",
        "{\"event\":\"landing\",\"time\":\"2026-12-15T14:00:00+01:00\"}",
        "{\"event\":\"turn\",\"core\":2,\"cpu\":9,\"round\":1,\"time\":\"2026-12-15T14:00:00Z\"}",
        "{\"event\":\"turn\",\"core\":3,\"cpu\":10,\"round\":3,\"time\":\"2026-12-15T14:00:00Z\"}",
        "{\"event\":\"turn\",\"core\":3,\"cpu\":10,\"round\":1}",
        "{\"event\":\"turn\",\"core\":\"3\",\"cpu\":10,\"round\":1,\"time\":\"2026-12-15T14:00:"
        "00Z\"}",
        "{\"event\":\"result\",\"core\":1,\"round\":1,\"outcome\":\"under test\",\"errors\":0,"
        "\"first_error\":null,\"tested_seconds\":1,\"max_celsius\":null,\"max_ghz\":null,"
        "\"time\":\"2026-12-15T14:00:00Z\"}",
        "{\"event\":\"result\",\"core\":1,\"round\":1,\"outcome\":\"passed\",\"errors\":0,"
        "\"first_error\":{\"round\":1},\"tested_seconds\":1,\"max_celsius\":null,\"max_ghz\":null,"
        "\"time\":\"2026-12-15T14:00:00Z\"}",
        "{\"event\":\"end\",\"outcome\":\"running\",\"time\":\"2026-12-15T14:00:00Z\"}",
    };
    for (const QByteArray& line : damaged) {
        Rewrite(journal.Path(), good + line + "\n" + good.mid(good.indexOf('\n') + 1));
        const TJournalReading reading = ReadRunJournal(journal.Path());
        EXPECT_EQ(reading.Notes,
                  QStringList{QStringLiteral("Skipped a damaged line 3 of %1").arg(journal.Path())})
            << line.toStdString();
        ASSERT_TRUE(reading.Record);
        EXPECT_FALSE(reading.Ended);
        EXPECT_EQ(reading.Record->LastTurn->Core, 1) << line.toStdString();
        EXPECT_EQ(reading.Record->Cores[0].Outcome, TCoreOutcome::UnderTest);
    }
    Rewrite(journal.Path(), "{\"event\":\"start\"}\nnot json\n");
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_FALSE(reading.Record);
    EXPECT_EQ(reading.Notes.size(), 3);
    EXPECT_FALSE(NewestUnfinishedRun(folder));
}

TEST_F(RunJournal, AReopenedRunGoesOnAfterTheCutLine) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1, At(14, 0, 0));
    journal.Result(Passed(1, 60), 1, At(14, 1, 0));
    journal.Turn(3, 10, 1, At(14, 1, 0));
    const QByteArray beforeCut = Bytes(journal.Path());
    journal.Result(Passed(3, 60), 1, At(14, 2, 0));
    const QByteArray whole = Bytes(journal.Path());
    Rewrite(journal.Path(), whole.left(beforeCut.size() + 20));

    const std::optional<TUnfinishedRun> unfinished = NewestUnfinishedRun(folder);
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->Notes,
              QStringList{QStringLiteral("Skipped a damaged line 5 of %1").arg(journal.Path())});
    ASSERT_TRUE(unfinished->ResumeAt);
    EXPECT_EQ(unfinished->ResumeAt->Core, 5);
    EXPECT_EQ(unfinished->ResumeAt->Round, 1);

    TRunJournal resumed = TRunJournal::Reopen(unfinished->Path);
    resumed.Resume(At(15, 0, 0));
    resumed.Turn(5, 12, 1, At(15, 0, 0));
    resumed.Result(Passed(5, 60), 1, At(15, 1, 0));
    resumed.End(TRunOutcome::Failed, At(15, 1, 1));

    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_EQ(reading.Notes, unfinished->Notes);
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Failed);
    EXPECT_EQ(reading.Record->Ended, At(15, 1, 1));
    EXPECT_TRUE(reading.Record->Cores[1].FrozeMachine);
    EXPECT_FALSE(reading.Record->Cores[2].FrozeMachine);
    EXPECT_EQ(reading.Record->Cores[2].Outcome, TCoreOutcome::Passed);
    EXPECT_FALSE(NewestUnfinishedRun(folder));
}

// The mirror sees exactly what reached the disk, a new journal's lines and a reopened one's,
// each with the schema's version.
TEST_F(RunJournal, TheMirrorGetsEachLineAsWritten) {
    QByteArray mirrored;
    const auto mirror = [&](const QByteArray& Line) {
        mirrored += Line;
    };
    QString path;
    {
        TRunJournal journal(folder, SampleRun(), mirror);
        path = journal.Path();
        journal.Golden(TGoldenReport{.Kind = FindLoadKind("int"),
                                     .Cores = {1, 2},
                                     .Agreed = 32,
                                     .Dissenters = {},
                                     .Unsettled = 0,
                                     .Digest = 0,
                                     .Took = std::chrono::milliseconds(250)},
                       At(14, 0, 0));
        journal.Turn(1, 8, 1, At(14, 0, 1));
        journal.Result(Passed(1, 60), 1, At(14, 1, 1));
    }
    TRunJournal resumed = TRunJournal::Reopen(path, mirror);
    resumed.Resume(At(15, 0, 0));
    resumed.End(TRunOutcome::Stopped, At(15, 0, 1));
    EXPECT_EQ(mirrored, Bytes(path));
    const QList<QByteArray> lines = mirrored.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    for (const QByteArray& line : lines)
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value("schema_version"), "1.0")
            << line.constData();
}

TEST_F(RunJournal, AnUnfinishedRunThatIsNotResumedCanBeClosed) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1);
    TRunJournal::Reopen(journal.Path()).End(TRunOutcome::Interrupted, At(16, 0, 0));
    EXPECT_FALSE(NewestUnfinishedRun(folder));
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Interrupted);
    EXPECT_TRUE(reading.Record->Cores[0].FrozeMachine);
}

TEST_F(RunJournal, OnlyTheNewestJournalCountsAndTheNewestFiftyStay) {
    ASSERT_TRUE(QDir().mkpath(folder));
    Rewrite(folder + "/notes.txt", "mine");
    std::vector<QString> paths;
    for (int i = 0; i < 52; ++i) {
        TRunJournal journal(folder, SampleRun(At(10, i, 0)));
        if (i % 2)
            journal.End(TRunOutcome::Passed);
        paths.push_back(journal.Path());
    }
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
    EXPECT_FALSE(QFileInfo::exists(paths[1]));
    for (int i = 2; i < 52; ++i)
        EXPECT_TRUE(QFileInfo::exists(paths[i])) << i;
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    EXPECT_FALSE(NewestUnfinishedRun(folder)) << "the newest one ended";

    // Two runs in one second: neither replaces the other, and the second is the newer.
    TRunRecord first = SampleRun(At(11, 0, 0));
    first.Version = "first";
    TRunRecord second = SampleRun(At(11, 0, 0));
    second.Version = "second";
    TRunJournal one(folder, first);
    TRunJournal two(folder, second);
    EXPECT_NE(one.Path(), two.Path());
    EXPECT_EQ(ReadRunJournal(one.Path()).Record->Version, "first");
    EXPECT_EQ(NewestUnfinishedRun(folder)->Record.Version, "second");
    EXPECT_EQ(QDir(folder).entryList({"run-*.jsonl"}, QDir::Files).size(), 50);
}

TEST_F(RunJournal, AFailedWriteRaisesAnErrorNamingTheFile) {
    ASSERT_TRUE(QDir().mkpath(home.filePath("blocked")));
    Rewrite(home.filePath("blocked/runs"), "a file where the folder should be");
    EXPECT_THROW(TRunJournal(home.filePath("blocked/runs"), SampleRun()), EFCreateError);

    TRunJournal journal(folder, SampleRun());
    const FileSizeLimit full(QFileInfo(journal.Path()).size() + 10);
    try {
        journal.Turn(1, 8, 1);
        FAIL() << "a write to a full disk passed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to write to " + journal.Path()))
            << e.Message().toStdString();
    }
}

} // namespace
