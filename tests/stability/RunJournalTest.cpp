// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunJournal.h"
#include "platform/os/Exceptions.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace {

// Builds a local time on one fixed date. The warnings print clock times such as "since 14:03:11",
// so the tests can compare whole texts without depending on when or in which time zone they run.
QDateTime At(int Hour, int Minute, int Second) {
    return QDateTime(QDate(2026, 12, 15), QTime(Hour, Minute, Second));
}

// Settings is filled by position, so the order of the values matters: load key, caption, 60
// seconds per core, 2 rounds, cores 1, 3 and 5, stop on error. Many expectations below rest on
// these numbers, for example that round 3 is out of range and that Core 5 in round 2 is the last
// turn.
TRunRecord SampleRun(const QDateTime& Started = At(14, 0, 0)) {
    TRunRecord run;
    run.Settings = {"avx2", "AVX2 + FMA, checked", 60, 2, {1, 3, 5}, true};
    run.Version = "2.3.9840.1234";
    run.Kernel = "6.1.0-18-amd64";
    run.Started = Started;
    // Adds one result entry per chosen core, in the same order, so Cores[0], Cores[1] and Cores[2]
    // stand for cores 1, 3 and 5 in the tests. The CPU is the core plus 7, giving 8, 10 and 12,
    // which the calls to Turn repeat.
    for (int core : run.Settings.Cores)
        run.Cores.push_back({.Core = core, .Cpu = core + 7});
    return run;
}

// Seconds is the core's total over all rounds so far, which is why results of a second round pass
// 120 rather than 60. The temperature and clock are exact in binary, so they can be compared with
// == after their trip through JSON.
TCoreResult Passed(int Core, double Seconds) {
    return {.Core = Core,
            .Outcome = TCoreOutcome::Passed,
            .TestedSeconds = Seconds,
            .MaxCelsius = 71.5,
            .MaxGHz = 4.25};
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that cares
// about the difference has to check for the file itself.
QByteArray Bytes(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates the file in place instead of replacing it, so a journal that is still open on this
// path goes on referring to the same file. A failed assertion leaves only this helper: the test is
// marked as failed but runs on.
void Rewrite(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

// The newest run that ended unexpectedly, as the next start finds it.
std::optional<TUnfinishedRun> Newest(const QString& Folder) {
    // Relies on the search returning the newest run first. The other findings are dropped here, so
    // an empty answer can also mean that the only journal is locked by a run still going on; tests
    // that need to tell the two apart call FindUnfinishedRuns themselves.
    TUnfinishedRuns found = FindUnfinishedRuns(Folder);
    if (found.Runs.empty())
        return std::nullopt;
    return std::move(found.Runs.front());
}

// GoogleTest builds a new fixture for each test, so no test sees journals left by another.
class RunJournal : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Initialised from home, so it has to be declared after it. The folder itself does not exist
    // yet: creating the first journal makes it, and a test that puts another file there first has
    // to create it.
    QString folder = home.filePath("runs");
};

TEST(RunsFolder, FollowsXdgStateHomeOnlyWhenItIsAnAbsolutePath) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QString home = QDir::homePath();
    // An absolute path is taken with or without a closing slash and gives a single slash either
    // way. An unset, empty or relative value falls back to .local/state in the home folder.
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
    // The environment belongs to the whole process, so without this later tests would run with the
    // relative path of the last case.
    qputenv("XDG_STATE_HOME", saved);
}

TEST_F(RunJournal, ReplaysAFinishedRunFieldByField) {
    const TRunRecord start = SampleRun();
    TRunJournal journal(folder, start);
    journal.Turn(1, 8, 1, At(14, 0, 1));
    journal.Result(Passed(1, 60), 1, At(14, 1, 1));
    journal.Turn(3, 10, 1, At(14, 1, 1));
    // Leaves the temperature and clock unset on purpose of the checks below: a value that was not
    // measured has to come back as absent, not as zero.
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

    // The name is built from the start in UTC, so it does not depend on the local time zone and
    // sorts by time.
    EXPECT_EQ(QFileInfo(journal.Path()).fileName(),
              "run-" + start.Started.toUTC().toString("yyyyMMdd'T'HHmmss'Z'") + ".jsonl");
    // The journal object is still alive here: reading takes no lock, and each line is already in
    // the file when the call that wrote it returns.
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    // An assertion rather than an expectation, because the next lines dereference the record.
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
    // A core counts as having frozen the machine only if its turn has no result. Here all three
    // turns have one, even the two that did not pass.
    for (const TCoreResult& core : run.Cores)
        EXPECT_FALSE(core.FrozeMachine) << core.Core;
    ASSERT_TRUE(run.LastTurn);
    EXPECT_EQ(run.LastTurn->Core, 5);
    EXPECT_TRUE(run.LastTurn->Finished);
    EXPECT_FALSE(Newest(folder));
}

// The order and each core's cache come back as written; a start line from before the order was
// written reads as ascending, without caches.
TEST_F(RunJournal, KeepsTheOrderOfTurnsAndEachCoresCache) {
    for (const TTurnOrder order : {TTurnOrder::Ascending, TTurnOrder::Spread, TTurnOrder::Random}) {
        TRunRecord start = SampleRun();
        start.Settings.Order = order;
        start.Cores[0].CacheDomain = 1;
        start.Cores[1].CacheDomain = 2;
        // The journal's name comes from its start time, which is the same in all three passes, so
        // each pass gets a folder of its own.
        QTemporaryDir runs;
        const TRunJournal journal(runs.path(), start);
        const TJournalReading reading = ReadRunJournal(journal.Path());
        ASSERT_TRUE(reading.Record) << OrderWord(order).toStdString();
        EXPECT_EQ(reading.Record->Settings.Order, order);
        std::vector<int> caches;
        for (const TCoreResult& core : reading.Record->Cores)
            caches.push_back(core.CacheDomain);
        // The third core was given no cache domain, so it comes back as 0, the value for unknown.
        EXPECT_EQ(caches, (std::vector<int>{1, 2, 0})) << OrderWord(order).toStdString();
    }
    TRunRecord start = SampleRun();
    start.Settings.Order = TTurnOrder::Spread;
    start.Cores[0].CacheDomain = 1;
    const TRunJournal journal(folder, start);
    // Only the start line has been written so far, so the whole file parses as one JSON object.
    QJsonObject line = QJsonDocument::fromJson(Bytes(journal.Path())).object();
    EXPECT_EQ(line["order"], "spread");
    EXPECT_EQ(line["cores"][0]["cache_domain"], 1);
    EXPECT_FALSE(line["cores"][2].toObject().contains("cache_domain")) << "unknown, not written";
    line.remove("order");
    QJsonArray cores = line["cores"].toArray();
    // Replaces the first core's entry by one without a cache domain. Together with the removed
    // order this gives a start line in the older form, which has to be read without a note and
    // with the defaults: ascending order and cache domain 0.
    cores[0] = QJsonObject{{"core", 1}, {"cpu", 8}};
    line["cores"] = cores;
    Rewrite(journal.Path(), QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    const TJournalReading old = ReadRunJournal(journal.Path());
    EXPECT_TRUE(old.Notes.isEmpty()) << old.Notes.join('\n').toStdString();
    ASSERT_TRUE(old.Record);
    EXPECT_EQ(old.Record->Settings.Order, TTurnOrder::Ascending);
    EXPECT_EQ(old.Record->Cores[0].CacheDomain, 0);
}

TEST_F(RunJournal, AnUnfinishedRunNamesTheCoreUnderTestAndWhereToGoOn) {
    QString path;
    {
        // Leaving the block without calling End stands in for a process that was killed: the file
        // keeps its lines but has no end line, and the lock goes with the object, so the search
        // below can take the run for an unfinished one.
        TRunJournal journal(folder, SampleRun());
        path = journal.Path();
        journal.Turn(1, 8, 1, At(14, 0, 0));
        journal.Result(Passed(1, 60), 1, At(14, 1, 0));
        journal.Turn(3, 10, 1, At(14, 1, 0));
        journal.Result(Passed(3, 60), 1, At(14, 2, 0));
        journal.Turn(5, 12, 1, At(14, 2, 0));
        journal.Result(Passed(5, 60), 1, At(14, 2, 11));
        journal.Turn(1, 8, 2, At(14, 2, 11));
        journal.Result(Passed(1, 120), 2, At(14, 3, 11));
        // This turn gets no result. That alone makes Core 3 the core under test when the run is
        // read back.
        journal.Turn(3, 10, 2, At(14, 3, 11));
    }

    const TUnfinishedRuns found = FindUnfinishedRuns(folder);
    EXPECT_FALSE(found.RunningElsewhere);
    EXPECT_TRUE(found.Unwritten.isEmpty());
    ASSERT_EQ(found.Runs.size(), 1u);
    const TUnfinishedRun* run = &found.Runs.front();
    EXPECT_EQ(run->Path, path);
    EXPECT_TRUE(run->Last);
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly while Core 3 was under "
                            "test (AVX2 + FMA, checked, round 2, since 14:03:11); the machine may "
                            "have frozen on that core");
    EXPECT_TRUE(run->Notes.isEmpty());
    EXPECT_EQ(run->Record.Outcome, TRunOutcome::Interrupted);
    EXPECT_FALSE(run->Record.Ended.isValid());
    // A turn without a result marks its core as the one that froze the machine, but the 60 seconds
    // from round 1 stay. The first error is placed in round 2 without a time, since nothing
    // recorded when in the turn the machine stopped.
    const TCoreResult& frozen = run->Record.Cores[1];
    EXPECT_TRUE(frozen.FrozeMachine);
    EXPECT_EQ(frozen.Outcome, TCoreOutcome::UnderTest);
    EXPECT_EQ(frozen.TestedSeconds, 60) << "the rounds it finished stay";
    ASSERT_TRUE(frozen.FirstError);
    EXPECT_EQ(frozen.FirstError->Round, 2);
    EXPECT_FALSE(frozen.FirstError->AfterSeconds);
    EXPECT_FALSE(run->Record.Cores[0].FrozeMachine);
    EXPECT_EQ(run->Record.Cores[0].TestedSeconds, 120);
    // The run goes on after the core that froze, not with it again: after Core 3 in round 2 comes
    // Core 5 in round 2.
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 2);
}

TEST_F(RunJournal, AnUnexpectedEndWithoutACoreUnderTestSaysSo) {
    // The temporary is gone at the end of the statement, which leaves an unlocked journal holding
    // nothing but its start line.
    TRunJournal(folder, SampleRun(At(14, 0, 0)));
    {
        const std::optional<TUnfinishedRun> run = Newest(folder);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly before its first core "
                                "was loaded (AVX2 + FMA, checked, started 14:00:00)");
        // Without any turn there is nothing to go on after, so the run resumes at its very
        // beginning.
        EXPECT_EQ(run->ResumeAt->Core, 1);
        EXPECT_EQ(run->ResumeAt->Round, 1);
    }
    {
        // The journal from 14:00 is still in the folder and still unfinished. This one starts an
        // hour later, so it is the one Newest returns.
        TRunJournal journal(folder, SampleRun(At(15, 0, 0)));
        journal.Turn(5, 12, 1, At(15, 0, 0));
        journal.Result(Passed(5, 60), 1, At(15, 1, 0));
    }
    const std::optional<TUnfinishedRun> run = Newest(folder);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly between two cores, after "
                            "Core 5 (AVX2 + FMA, checked, round 1)");
    for (const TCoreResult& core : run->Record.Cores)
        EXPECT_FALSE(core.FrozeMachine);
    // The resume point follows from the last turn alone. Core 5 is the last of the round, so the
    // run goes on with Core 1 in round 2, although cores 1 and 3 had no turn in this journal.
    EXPECT_EQ(run->ResumeAt->Core, 1);
    EXPECT_EQ(run->ResumeAt->Round, 2);
}

// The idle's line follows the turn's result: a machine that stops after it froze during the
// idle, which no core is blamed for.
TEST_F(RunJournal, AnUnexpectedEndWhileIdleBlamesNoCore) {
    TRunRecord start = SampleRun();
    // An idle line may not claim more seconds than the settings give, so the 30 seconds of the
    // lines below need this value in the start line.
    start.Settings.IdleSeconds = 30;
    QString path;
    {
        TRunJournal journal(folder, start);
        path = journal.Path();
        journal.Turn(1, 8, 1, At(14, 0, 0));
        journal.Result(Passed(1, 60), 1, At(14, 1, 0));
        journal.Idle(1, 30, At(14, 1, 0));
        journal.Turn(3, 10, 1, At(14, 1, 30));
        journal.Result(Passed(3, 60), 1, At(14, 2, 30));
        journal.Idle(3, 30, At(14, 2, 30));
    }

    const std::optional<TUnfinishedRun> run = Newest(folder);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->Notes.isEmpty()) << run->Notes.join('\n').toStdString();
    EXPECT_EQ(run->Warning, "The last stability test ended unexpectedly while idle after Core 3 "
                            "(AVX2 + FMA, checked, round 1, 30 s of idle); no core was under load");
    EXPECT_EQ(run->Record.Settings.IdleSeconds, 30);
    // Both turns had their results before the idle began, so neither a freeze nor a first error is
    // put on a core.
    for (const TCoreResult& core : run->Record.Cores) {
        EXPECT_FALSE(core.FrozeMachine) << core.Core;
        EXPECT_FALSE(core.FirstError) << core.Core;
    }
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 1);

    // The next turn line ends the idle: a stop then is blamed on its core again.
    TRunJournal::Reopen(path).Turn(5, 12, 1, At(14, 3, 0));
    // The reopened journal was a temporary and is already closed. If it were still open, its lock
    // would make the run count as going on and it would not be found.
    const std::optional<TUnfinishedRun> later = Newest(folder);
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
    // Two notes, one for each idle line: the result between them is read as usual, and the last
    // turn gets no idle time from either.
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
    // Cores 1 and 3 are the two threads of physical core 1, while Core 5 is on physical core 2.
    start.Cores = {{.Core = 1, .Cpu = 0, .PhysicalCore = 1, .Thread = 1},
                   {.Core = 3, .Cpu = 2, .PhysicalCore = 1, .Thread = 2},
                   {.Core = 5, .Cpu = 4, .PhysicalCore = 2, .Thread = 1}};
    // The last argument names the cores that share the turn with Core 1. No result follows, so
    // both are still under test when the temporary journal closes.
    TRunJournal(folder, start).Turn(1, 0, 1, At(14, 0, 0), {3});

    const std::optional<TUnfinishedRun> run = Newest(folder);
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
    // Core 3 would be next in the list, but it already had its turn together with Core 1, so the
    // run goes on with Core 5.
    ASSERT_TRUE(run->ResumeAt);
    EXPECT_EQ(run->ResumeAt->Core, 5);
    EXPECT_EQ(run->ResumeAt->Round, 1);
}

// Works on a record in memory, without a journal. Within a round the next core in the list
// follows, after the last core comes the first one of the next round, and after the last core of
// the last round there is nothing: with two rounds, Core 5 in round 1 leads to Core 1 in round 2,
// and Core 5 in round 2 to no turn.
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
        // The turn is marked as not finished, and the step still goes on to the following one: a
        // core that froze the machine is not tried again on resuming.
        run.LastTurn = TTurn{c.Core, c.Round, At(14, 0, 0), false};
        const std::optional<TResumePoint> next = NextTurn(run);
        // Has to stop the test on a mismatch, since the expected value is dereferenced below
        // whenever there is a next turn.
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
        // The file's size right after the line was written, line break included. The line's own
        // text is therefore complete at Offset - 1.
        qint64 Offset;
        int TurnCore; // 0: not a turn line
    };
    std::vector<TLineEnd> ends;
    TRunJournal journal(folder, SampleRun());
    // Reads the size from the file after each line, with a new QFileInfo so that no cached size is
    // used. This works because the journal does not hold lines back in a buffer.
    const auto mark = [&](int core) {
        ends.push_back({QFileInfo(journal.Path()).size(), core});
    };
    mark(0);
    // Two rounds of three cores, with a turn and a result each, make 12 lines; with the start and
    // end lines the file has 14.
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
    // Both ends are included: length 0 is an empty file and the last length is the uncut one.
    for (qint64 length = 0; length <= whole.size(); ++length) {
        // A new file each time: rewriting one file makes the file system sync it at every close.
        const QString cut = home.filePath(QStringLiteral("cut%1.jsonl").arg(length));
        Rewrite(cut, whole.left(length));
        const TJournalReading reading = ReadRunJournal(cut);
        QFile::remove(cut);
        // A line missing only its line break is whole.
        int wholeLines = 0;
        int lastTurnCore = 0;
        // An empty file has no line that was cut, so no note about a damaged line is expected for
        // it.
        bool atLineEnd = length == 0;
        for (const TLineEnd& end : ends)
            if (end.Offset - 1 <= length) {
                ++wholeLines;
                // Lines that are not turns carry 0 and leave the last turn's core as it was,
                // because a result does not change whose turn came last.
                lastTurnCore = end.TurnCore ? end.TurnCore : lastTurnCore;
                atLineEnd = atLineEnd || end.Offset - 1 == length || end.Offset == length;
            }
        const QString damaged =
            QStringLiteral("Skipped a damaged line %1 of %2").arg(wholeLines + 1).arg(cut);
        EXPECT_EQ(reading.Notes.contains(damaged), !atLineEnd) << length;
        // Everything else depends on the start line, so there is a record as soon as that line is
        // whole and none before.
        EXPECT_EQ(bool(reading.Record), wholeLines > 0) << length;
        if (!reading.Record)
            continue;
        // Only the last of the 14 lines ends the run, so it counts as ended just when all of them
        // are whole.
        EXPECT_EQ(reading.Ended, wholeLines == int(ends.size())) << length;
        EXPECT_EQ(reading.Record->LastTurn ? reading.Record->LastTurn->Core : 0, lastTurnCore)
            << length;
    }
}

TEST_F(RunJournal, DamagedOrUnknownLinesAreSkippedWithANote) {
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1);
    const QByteArray good = Bytes(journal.Path());
    // Each entry breaks one line in its own way: null bytes, JSON that stops early, an array
    // instead of an object, an unknown event, a core that is not in the run, a round beyond the
    // two, no time, a number given as text, an outcome that no finished turn can have, an
    // incomplete first error, and an end that says the run is still going.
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
        // Some of the damaged lines name Core 3, or give Core 1 a result. Nothing of them may be
        // taken over: Core 1 is still the last turn and still under test.
        EXPECT_EQ(reading.Record->LastTurn->Core, 1) << line.toStdString();
        EXPECT_EQ(reading.Record->Cores[0].Outcome, TCoreOutcome::UnderTest);
    }
    // A start line without its fields is as damaged as one that is not JSON, and without a start
    // there is no record.
    Rewrite(journal.Path(), "{\"event\":\"start\"}\nnot json\n");
    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_FALSE(reading.Record);
    EXPECT_EQ(reading.Notes.size(), 3);
    // The lock decides, not the content: the journal object is still alive, so its run counts as
    // going on even though the file no longer tells of any run.
    const TUnfinishedRuns found = FindUnfinishedRuns(folder);
    EXPECT_TRUE(found.Runs.empty());
    EXPECT_TRUE(found.RunningElsewhere) << "its journal is still being written";
}

TEST_F(RunJournal, AReopenedRunGoesOnAfterTheCutLine) {
    QString path;
    {
        TRunJournal journal(folder, SampleRun());
        path = journal.Path();
        journal.Turn(1, 8, 1, At(14, 0, 0));
        journal.Result(Passed(1, 60), 1, At(14, 1, 0));
        journal.Turn(3, 10, 1, At(14, 1, 0));
        // Taken after Core 3's turn line, when the file has four lines: the start, Core 1's turn
        // and result, and Core 3's turn.
        const QByteArray beforeCut = Bytes(path);
        journal.Result(Passed(3, 60), 1, At(14, 2, 0));
        const QByteArray whole = Bytes(path);
        Rewrite(path, whole.left(beforeCut.size() + 20));
    }

    const std::optional<TUnfinishedRun> unfinished = Newest(folder);
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->Notes,
              QStringList{QStringLiteral("Skipped a damaged line 5 of %1").arg(path)});
    ASSERT_TRUE(unfinished->ResumeAt);
    EXPECT_EQ(unfinished->ResumeAt->Core, 5);
    EXPECT_EQ(unfinished->ResumeAt->Round, 1);

    TRunJournal resumed = TRunJournal::Reopen(unfinished->Path);
    resumed.Resume(At(15, 0, 0));
    resumed.Turn(5, 12, 1, At(15, 0, 0));
    resumed.Result(Passed(5, 60), 1, At(15, 1, 0));
    resumed.End(TRunOutcome::Failed, At(15, 1, 1));

    const TJournalReading reading = ReadRunJournal(path);
    EXPECT_EQ(reading.Notes, unfinished->Notes);
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Failed);
    EXPECT_EQ(reading.Record->Ended, At(15, 1, 1));
    // Resuming and ending the run does not clear Core 3: the turn that the stop interrupted stays
    // on its record, while Core 5, tested afterwards, simply passed.
    EXPECT_TRUE(reading.Record->Cores[1].FrozeMachine);
    EXPECT_FALSE(reading.Record->Cores[2].FrozeMachine);
    EXPECT_EQ(reading.Record->Cores[2].Outcome, TCoreOutcome::Passed);
    EXPECT_FALSE(Newest(folder));
}

// The mirror sees exactly what reached the disk, a new journal's lines and a reopened one's,
// each with the schema's version.
TEST_F(RunJournal, TheMirrorGetsEachLineAsWritten) {
    QByteArray mirrored;
    // Collects by reference, so the buffer has to outlive both journals that are given this
    // function.
    const auto mirror = [&](const QByteArray& Line) {
        mirrored += Line;
    };
    QString path;
    {
        // In a block of its own, because the journal has to be closed before it can be reopened:
        // reopening a locked one raises an exception.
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
    // Equality with the whole file also shows that reopening passes on only the new lines. If it
    // repeated the earlier ones, the buffer would be longer than the file.
    EXPECT_EQ(mirrored, Bytes(path));
    const QList<QByteArray> lines = mirrored.trimmed().split('\n');
    // The start, the golden report, the turn, the result, the resumption and the end.
    ASSERT_EQ(lines.size(), 6);
    for (const QByteArray& line : lines)
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value("schema_version"), "1.0")
            << line.constData();
}

// Declined once, it ends as interrupted; declined again, as from a second window that was shown
// it too, it is left as it is.
TEST_F(RunJournal, AnUnfinishedRunThatIsNotResumedIsClosedOnce) {
    TRunJournal(folder, SampleRun()).Turn(1, 8, 1);
    const std::optional<TUnfinishedRun> run = Newest(folder);
    ASSERT_TRUE(run);
    // Declining adds an end line with the outcome interrupted, which is what takes the run out of
    // the next search.
    DeclineUnfinishedRun(*run);
    EXPECT_FALSE(Newest(folder));
    const QByteArray declined = Bytes(run->Path);
    // Uses the same description as before, which by now is out of date. The journal's present
    // state has to count: it already has an end, so nothing is written and nothing is raised.
    DeclineUnfinishedRun(*run);
    EXPECT_EQ(Bytes(run->Path), declined);
    const TJournalReading reading = ReadRunJournal(run->Path);
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Interrupted);
    // Declining to resume does not take the blame from the core whose turn was cut short.
    EXPECT_TRUE(reading.Record->Cores[0].FrozeMachine);
}

// The journal of a run going on, this process's or another's, is nobody else's to write: it is
// no unfinished run, a reopening and a decline raise and leave it as it is, and it is free for
// them once its run has gone.
TEST_F(RunJournal, ALockedJournalIsARunGoingOn) {
    // Held in an optional so that the run can be ended in the middle of the test by destroying the
    // journal, which releases its lock.
    std::optional<TRunJournal> live(std::in_place, folder, SampleRun());
    live->Turn(1, 8, 1);
    const QString path = live->Path();
    const QByteArray written = Bytes(path);

    TUnfinishedRuns found = FindUnfinishedRuns(folder);
    EXPECT_TRUE(found.RunningElsewhere);
    EXPECT_TRUE(found.Runs.empty());
    // Holds within one process as well: the second object is refused although the same program
    // owns the first.
    EXPECT_THROW(TRunJournal::Reopen(path), Exception);
    // The search does not return locked runs, so a description is put together by hand. The path
    // is enough to have the decline refused.
    TUnfinishedRun forged;
    forged.Path = path;
    try {
        DeclineUnfinishedRun(forged);
        // Reached only if the decline raised nothing; without it such a decline would pass
        // unnoticed here.
        FAIL() << "a locked journal was declined";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "A stability test is running in another Haldrix with the journal " + path);
    }
    EXPECT_EQ(Bytes(path), written);

    // From here on the same file, unchanged, is an unfinished run, for nothing but the lock kept
    // it from being one.
    live.reset();
    found = FindUnfinishedRuns(folder);
    EXPECT_FALSE(found.RunningElsewhere);
    ASSERT_EQ(found.Runs.size(), 1u);
    EXPECT_EQ(found.Runs[0].Path, path);
    TRunJournal resumed = TRunJournal::Reopen(path);
    EXPECT_TRUE(FindUnfinishedRuns(folder).RunningElsewhere) << "a reopened journal is locked too";
    EXPECT_THROW(TRunJournal::Reopen(path), Exception);
}

// A short run that ended after one that was killed does not hide it: every journal without an
// end is found, newest first, and only the newest may call itself the last.
TEST_F(RunJournal, EveryUnfinishedRunIsFoundNewestFirst) {
    TRunJournal(folder, SampleRun(At(10, 0, 0))).Turn(3, 10, 1, At(10, 0, 5));
    TRunJournal(folder, SampleRun(At(11, 0, 0))).Turn(5, 12, 1, At(11, 0, 5));
    QString ended;
    {
        // Starts after both killed runs and ends properly. It is not returned by the search
        // itself, but it is the reason why neither of the other two may be called the last.
        TRunJournal journal(folder, SampleRun(At(12, 0, 0)));
        journal.End(TRunOutcome::Passed, At(12, 1, 0));
        ended = journal.Path();
    }

    TUnfinishedRuns found = FindUnfinishedRuns(folder);
    ASSERT_EQ(found.Runs.size(), 2u);
    EXPECT_EQ(found.Runs[0].Record.Started, At(11, 0, 0));
    EXPECT_EQ(found.Runs[1].Record.Started, At(10, 0, 0));
    for (const TUnfinishedRun& run : found.Runs) {
        // With the ended run from 12:00 present, even the newer of the two is only an earlier
        // test, and its warning gives its start so that the two can be told apart.
        EXPECT_FALSE(run.Last);
        EXPECT_TRUE(run.Warning.startsWith("An earlier stability test (started " +
                                           run.Record.Started.toString("yyyy-MM-dd HH:mm:ss") +
                                           ") ended unexpectedly while Core "))
            << run.Warning.toStdString();
    }

    // A run going on elsewhere is newer, but it has not ended: the last one is the last that
    // did.
    ASSERT_TRUE(QFile::remove(ended));
    // Stays open to the end of the test, so its lock marks it as going on. It started later than
    // the others but does not take the place of the last run from the one of 11:00.
    TRunJournal live(folder, SampleRun(At(13, 0, 0)));
    found = FindUnfinishedRuns(folder);
    EXPECT_TRUE(found.RunningElsewhere);
    ASSERT_EQ(found.Runs.size(), 2u);
    EXPECT_TRUE(found.Runs[0].Last);
    EXPECT_TRUE(found.Runs[0].Warning.startsWith("The last stability test ended unexpectedly "
                                                 "while Core 5 was under test"))
        << found.Runs[0].Warning.toStdString();
    EXPECT_FALSE(found.Runs[1].Last);
}

// Only ended journals go: one without an end may be resumed yet, so it stays, however old.
TEST_F(RunJournal, TheNewestFiftyStayAndEveryUnfinishedOne) {
    // Needed because Rewrite does not create folders, and the text file has to be there before the
    // first journal.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Not a journal by its name, so clearing out old journals has to leave it alone.
    Rewrite(folder + "/notes.txt", "mine");
    std::vector<QString> paths;
    // The starts are a minute apart, so the index gives the age. Of the 53 runs the newest fifty
    // are 3 to 52; of the three older ones, 0 and 2 have ended and go, while 1 has no end and
    // stays.
    for (int i = 0; i < 53; ++i) {
        TRunJournal journal(folder, SampleRun(At(10, i, 0)));
        if (i != 1)
            journal.End(TRunOutcome::Passed);
        paths.push_back(journal.Path());
    }
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
    EXPECT_TRUE(QFileInfo::exists(paths[1])) << "unfinished";
    EXPECT_FALSE(QFileInfo::exists(paths[2]));
    for (int i = 3; i < 53; ++i)
        EXPECT_TRUE(QFileInfo::exists(paths[i])) << i;
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    const std::optional<TUnfinishedRun> unfinished = Newest(folder);
    ASSERT_TRUE(unfinished);
    EXPECT_EQ(unfinished->Path, paths[1]);

    // Two runs in one second: neither replaces the other, and the second is the newer.
    TRunRecord first = SampleRun(At(11, 0, 0));
    first.Version = "first";
    TRunRecord second = SampleRun(At(11, 0, 0));
    second.Version = "second";
    QString one, two;
    {
        TRunJournal journal(folder, first);
        one = journal.Path();
    }
    {
        TRunJournal journal(folder, second);
        two = journal.Path();
    }
    // The time in a journal's name goes only down to the second, so the second journal needs a
    // name that differs in some other way.
    EXPECT_NE(one, two);
    EXPECT_EQ(ReadRunJournal(one).Record->Version, "first");
    const TUnfinishedRuns found = FindUnfinishedRuns(folder);
    // The two runs just started, neither of which has an end, and the one left unfinished in the
    // loop. The first two have equal start times, yet the one created later has to come first.
    ASSERT_EQ(found.Runs.size(), 3u);
    EXPECT_EQ(found.Runs[0].Record.Version, "second");
    EXPECT_EQ(found.Runs[1].Record.Version, "first");
    // The newest fifty are now the two runs of 11:00 and the loop's runs 5 to 52. The unfinished
    // run 1 is kept on top of them, which makes 51.
    EXPECT_EQ(QDir(folder).entryList({"run-*.jsonl"}, QDir::Files).size(), 51);
}

TEST_F(RunJournal, AFailedWriteRaisesAnErrorNamingTheFile) {
    ASSERT_TRUE(QDir().mkpath(home.filePath("blocked")));
    // A regular file takes the place of the folder, so the folder cannot be created, whatever
    // rights the test runs with.
    Rewrite(home.filePath("blocked/runs"), "a file where the folder should be");
    EXPECT_THROW(TRunJournal(home.filePath("blocked/runs"), SampleRun()), EFCreateError);

    TRunJournal journal(folder, SampleRun());
    const QByteArray before = Bytes(journal.Path());
    QString failure;
    {
        // Leaves room for ten more bytes, fewer than a turn line has, so the write can begin but
        // not finish. The limit ends with the block, before the file is looked at again.
        const FileSizeLimit full(before.size() + 10);
        try {
            journal.Turn(1, 8, 1);
            FAIL() << "a write to a full disk passed";
        } catch (const Exception& e) {
            failure = e.Message();
        }
    }
    EXPECT_TRUE(failure.startsWith("Unable to write to " + journal.Path()))
        << failure.toStdString();
    // What was written of the line has to be taken back. Otherwise the next reader would find a
    // damaged line at the end.
    EXPECT_EQ(Bytes(journal.Path()), before) << "no part of the line stays";
    // There is room again now, but the journal stays failed and repeats its first message, so a
    // run cannot go on with a gap in its journal.
    try {
        journal.Turn(1, 8, 1);
        FAIL() << "a journal that failed took a line";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), failure);
    }
    EXPECT_EQ(Bytes(journal.Path()), before);
}

// A file system of its own, `Bytes` large, mounted on a temporary folder while it lives.
class SmallDisk {
public:
    // Mounting needs rights that a test run often does not have. A failure is therefore kept as
    // text instead of being raised, and the tests skip themselves with it.
    explicit SmallDisk(qint64 Bytes) {
        const QByteArray options = "size=" + QByteArray::number(Bytes);
        if (mount("tmpfs", QFile::encodeName(FFolder.path()).constData(), "tmpfs", 0,
                  options.constData()) == 0)
            FMounted = true;
        else
            FWhyNot = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    // Runs before the members are destroyed, so the temporary folder is removed only after the
    // file system is off it. Detaching works even while a file on it is still open.
    ~SmallDisk() {
        if (FMounted)
            umount2(QFile::encodeName(FFolder.path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted; the tests have to check this before they use the disk.
    const std::string& WhyNot() const { return FWhyNot; }
    QString FilePath(const QString& Name) const { return FFolder.filePath(Name); }
    // Takes what is left of the disk.
    void Fill() const {
        QFile filler(FilePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::Append));
        const QByteArray block(512, 'x');
        // The flush is part of the condition because QFile buffers: a write alone can succeed
        // although the disk has no room for the data.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QTemporaryDir FFolder;
    // Keeps the destructor from unmounting a folder on which nothing was mounted.
    bool FMounted = false;
    std::string FWhyNot;
};

// The disk fills in the middle of a run: the line that no longer fits is not written, the
// journal closes itself with a stop for that reason, and the next start blames no core, for
// the last turn had its result.
TEST(RunJournalFullDisk, AFullDiskStopsTheRunAndBlamesNoCore) {
    const SmallDisk disk(64 * 1024);
    if (!disk.WhyNot().empty())
        GTEST_SKIP() << disk.WhyNot();
    const QString folder = disk.FilePath("runs");
    TRunRecord start = SampleRun();
    // The disk has to run full before the rounds run out, so the run gets as many rounds as the
    // limits allow.
    start.Settings.Rounds = RunLimits::MaxRounds;
    QByteArray mirrored;
    TRunJournal journal(folder, start, [&](const QByteArray& Line) { mirrored += Line; });
    // Only after the journal was created, since a new journal needs room of its own. Some lines
    // still go into the space the journal already has, which is why at least one turn is expected
    // to succeed.
    disk.Fill();
    QString failure;
    int turns = 0;
    try {
        for (int round = 1; round <= start.Settings.Rounds; ++round)
            for (int core : {1, 3, 5}) {
                journal.Turn(core, core + 7, round);
                // Counts only turns whose line was written, because a failing Turn leaves the loop
                // before this.
                ++turns;
                journal.Result(Passed(core, 60.0 * round), round);
            }
        FAIL() << "the full disk took every line";
    } catch (const Exception& e) {
        failure = e.Message();
    }
    EXPECT_EQ(failure, "Unable to write to " + journal.Path() + ": " + std::strerror(ENOSPC));
    EXPECT_GT(turns, 0) << "the disk was full before the first turn";

    const QByteArray bytes = Bytes(journal.Path());
    // The mirror has the closing end line too, but not the line that failed, so it still matches
    // the file byte for byte.
    EXPECT_EQ(mirrored, bytes);
    ASSERT_TRUE(bytes.endsWith('\n'));
    const QJsonObject end = QJsonDocument::fromJson(bytes.trimmed().split('\n').last()).object();
    EXPECT_EQ(end["event"], "end");
    EXPECT_EQ(end["outcome"], "stopped");
    // The end line gives the same text as the exception, so the reason is still known at the next
    // start, when the exception is long gone.
    EXPECT_EQ(end["reason"], failure);
    EXPECT_EQ(end["journal_failed"], true);

    const TJournalReading reading = ReadRunJournal(journal.Path());
    EXPECT_TRUE(reading.Notes.isEmpty()) << reading.Notes.join('\n').toStdString();
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Unwritten, failure);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Stopped);
    for (const TCoreResult& core : reading.Record->Cores)
        EXPECT_FALSE(core.FrozeMachine) << core.Core;

    // The journal has closed itself, so even a regular end is refused. A second end line would
    // otherwise follow the first.
    EXPECT_THROW(journal.End(TRunOutcome::Stopped), Exception);
    EXPECT_EQ(Bytes(journal.Path()), bytes) << "a closed journal took a line";

    const TUnfinishedRuns found = FindUnfinishedRuns(folder);
    // The run has an end line, so it is not offered for resuming. It is reported through Unwritten
    // instead, with the reason and without a core to blame.
    EXPECT_TRUE(found.Runs.empty());
    EXPECT_EQ(found.Unwritten,
              QStringLiteral("The last stability test (AVX2 + FMA, checked, started 14:00:00) "
                             "stopped because its journal could not be written: %1. No core is "
                             "blamed for the stop")
                  .arg(failure));
}

// The end line takes the room the lines before kept for it: a run that ends as the disk fills
// ends as it did, and a run that cannot even start leaves no journal.
TEST(RunJournalFullDisk, TheEndLineAlwaysFitsAndANewJournalNeedsRoom) {
    const SmallDisk disk(64 * 1024);
    if (!disk.WhyNot().empty())
        GTEST_SKIP() << disk.WhyNot();
    const QString folder = disk.FilePath("runs");
    TRunJournal journal(folder, SampleRun());
    journal.Turn(1, 8, 1);
    // The result's message takes the journal to just short of a block's end: the end line then
    // needs a block that the full disk no longer has, unless it was kept.
    const auto result = [](const QString& Message) {
        return TCoreResult{.Core = 1,
                           .Outcome = TCoreOutcome::WrongResult,
                           .FirstError = TFirstError{1, 1.5, Message},
                           .Errors = 1};
    };
    // The length of a result line with an empty message, measured with a journal in another
    // folder. It uses the same values and time as the real line below, so only the message can
    // make a difference.
    qint64 bare = 0;
    {
        QTemporaryDir scratch;
        TRunJournal measured(scratch.path(), SampleRun());
        const qint64 before = QFileInfo(measured.Path()).size();
        measured.Result(result({}), 1, At(14, 1, 0));
        bare = QFileInfo(measured.Path()).size() - before;
    }
    const qint64 block = QStorageInfo(folder).blockSize();
    ASSERT_GT(block, 0);
    const qint64 size = QFileInfo(journal.Path()).size();
    // Chooses the length so that the file ends 20 bytes before a block's end. With blocks of 4096,
    // a size of 700 and a bare line of 250, that is 3126. With a size of 4000 the difference is
    // -174; adding a block and taking the remainder again turns it into 3922, and 4000 + 250 +
    // 3922 is two blocks less 20.
    const qint64 message = ((block - 20 - size - bare) % block + block) % block;
    // The letter takes one byte in the file and needs no escape in JSON, so each character makes
    // the line exactly one byte longer.
    journal.Result(result(QString(message, 'x')), 1, At(14, 1, 0));
    // Checks the calculation before the test relies on it: if the file ended elsewhere, the end
    // line might fit without any room kept for it.
    ASSERT_EQ(QFileInfo(journal.Path()).size() % block, block - 20);
    disk.Fill();
    // An end line is longer than the 20 bytes left in the block, so it can only be written if the
    // space behind them was set aside before the disk was filled.
    journal.End(TRunOutcome::Passed);
    const TJournalReading reading = ReadRunJournal(journal.Path());
    ASSERT_TRUE(reading.Record);
    EXPECT_TRUE(reading.Ended);
    EXPECT_EQ(reading.Record->Outcome, TRunOutcome::Passed);
    EXPECT_FALSE(reading.Unwritten);

    EXPECT_THROW(TRunJournal(folder, SampleRun(At(15, 0, 0))), Exception);
    // The attempt that failed must not leave a file behind, not even an empty one: only the first
    // journal is in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList{QFileInfo(journal.Path()).fileName()});
    EXPECT_TRUE(FindUnfinishedRuns(folder).Unwritten.isEmpty());
}

// A field beyond what the run's settings or RunLimits allow tells of no run: its line is damaged.
TEST_F(RunJournal, ValuesBeyondTheRunsLimitsAreDamagedLines) {
    TRunRecord start = SampleRun();
    // These two settings are the bounds for later lines: an idle of at most 30 seconds and a
    // retest of at most 5 runs.
    start.Settings.IdleSeconds = 30;
    start.Settings.Retests = 5;
    QString path;
    {
        TRunJournal journal(folder, start);
        path = journal.Path();
        journal.Turn(1, 8, 1);
        journal.Result(Passed(1, 60), 1);
        journal.Idle(1, 30);
        journal.Turn(3, 10, 1);
        journal.Result({.Core = 3,
                        .Outcome = TCoreOutcome::WrongResult,
                        .FirstError = TFirstError{1, 12.5, "wrong"},
                        .Errors = 1,
                        .TestedSeconds = 60},
                       1);
        journal.Retest({.Core = 3, .Runs = 5, .Reproduced = 2, .OtherCore = 1}, 7);
    }
    const QList<QByteArray> lines = Bytes(path).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 7);
    // Positions in the list of seven lines, counted from 0. The reader's notes count from 1, hence
    // the + 1 below.
    enum { Start = 0, Result = 2, Idle = 3, WrongResult = 5, Retest = 6 };
    // Mostly pairs around a limit: the largest value allowed and the first one beyond it. Some
    // bounds come from the run itself: round 2 of 2 is fine and 3 is not, and a retest cannot
    // reproduce 6 errors in 5 runs. A first error may lack its time, but it cannot lie in round 2
    // when the result is of round 1.
    const struct {
        int Line;
        const char* Field;
        QJsonValue Value;
        bool Damaged;
    } cases[] = {
        {Start, "seconds", RunLimits::MaxSecondsPerCore, false},
        {Start, "seconds", RunLimits::MaxSecondsPerCore + 1, true},
        {Start, "seconds", 0, true},
        {Start, "rounds", RunLimits::MaxRounds, false},
        {Start, "rounds", RunLimits::MaxRounds + 1, true},
        {Start, "rounds", 0, true},
        {Start, "idle_seconds", RunLimits::MaxIdleSeconds, false},
        {Start, "idle_seconds", RunLimits::MaxIdleSeconds + 1, true},
        {Start, "idle_seconds", -1, true},
        {Start, "retests", RunLimits::MaxRetests, false},
        {Start, "retests", RunLimits::MaxRetests + 1, true},
        {Start, "threads", 2, false},
        {Start, "threads", 3, true},
        {Start, "order", "random", false},
        {Start, "order", "Random", true},
        {Start, "order", 1, true},
        {WrongResult, "round", 2, false},
        {WrongResult, "round", 3, true},
        {Result, "tested_seconds", 0, false},
        {Result, "tested_seconds", -1, true},
        {Idle, "seconds", 29, false},
        {Idle, "seconds", 31, true},
        {WrongResult, "first_error",
         QJsonObject{{"round", 2}, {"after_seconds", 1}, {"message", "x"}}, true},
        {WrongResult, "first_error",
         QJsonObject{{"round", 1}, {"after_seconds", -1}, {"message", "x"}}, true},
        {WrongResult, "first_error",
         QJsonObject{{"round", 1}, {"after_seconds", QJsonValue::Null}, {"message", "x"}}, false},
        {Retest, "runs", 4, false},
        {Retest, "runs", 6, true},
        {Retest, "reproduced", 6, true},
    };
    for (const auto& c : cases) {
        // Each case starts again from the untouched lines, so exactly one field differs from a
        // journal that reads without notes.
        QList<QByteArray> changed = lines;
        QJsonObject event = QJsonDocument::fromJson(changed[c.Line]).object();
        event[QLatin1String(c.Field)] = c.Value;
        changed[c.Line] = QJsonDocument(event).toJson(QJsonDocument::Compact);
        Rewrite(path, changed.join('\n') + '\n');
        const TJournalReading reading = ReadRunJournal(path);
        // The value is wrapped in an array because a QJsonDocument holds only an array or an
        // object, not a single value.
        const std::string name = std::string(c.Field) + " " +
                                 QJsonDocument(QJsonArray{c.Value}).toJson().toStdString() +
                                 " in line " + std::to_string(c.Line + 1);
        const QString damaged =
            QStringLiteral("Skipped a damaged line %1 of %2").arg(c.Line + 1).arg(path);
        // Looks for the one note instead of comparing the whole list, because a damaged start line
        // may bring further notes about the lines that depend on it.
        EXPECT_EQ(reading.Notes.contains(damaged), c.Damaged)
            << name << "\n"
            << reading.Notes.join('\n').toStdString();
        if (!c.Damaged) {
            EXPECT_TRUE(reading.Notes.isEmpty()) << name;
        }
        // Only a damaged start line costs the whole record; damage in a later line costs that line
        // alone.
        EXPECT_EQ(bool(reading.Record), !(c.Damaged && c.Line == Start)) << name;
    }
}

} // namespace
