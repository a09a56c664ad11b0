// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "cli/RunModes.h"
#include "load/kinds/CoherenceKind.h"
#include "load/kinds/LoadKind.h"
#include "platform/os/CpuFeatures.h"
#include "platform/os/Processors.h"
#include "stability/StabilityRun.h"
#include "support/Emulation.h"
#include "support/FakeSysfs.h"
#include "support/MetricsText.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The program as this machine starts it: through the emulator where it was cross-built.
const QString Program = QStringLiteral(HALDRIX_RUNNABLE);

QStringList Words(const char* Text) {
    return QString::fromLatin1(Text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A server over ssh: no display, no platform asked for; journals in a folder of the test's.
class CommandLineModes : public ::testing::Test {
protected:
    void SetUp() override {
        if (Processors::Count() < 2)
            GTEST_SKIP() << "needs two processors";
        if (const std::string why = WhyNoProgramStarts(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(state.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        process.setProcessEnvironment(environment);
    }
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The exit status, or -1 when it did not end by itself within the time: a bound for a run
    // that hangs, far above what a run of every kind's goldens takes in a sanitized build.
    int Run(const QStringList& Arguments, int Milliseconds = 60000) {
        process.start(Program, Arguments);
        return Await(Milliseconds);
    }
    int Await(int Milliseconds = 60000) {
        if (!process.waitForFinished(Milliseconds)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        output = QString::fromLocal8Bit(process.readAllStandardOutput());
        errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Waits, bounded, for a line of the program's output that holds `Text`.
    bool AwaitOutput(const QString& Text) {
        for (int k = 0; k < 100 && !output.contains(Text); ++k) {
            process.waitForReadyRead(100);
            output += QString::fromLocal8Bit(process.readAllStandardOutput());
        }
        return output.contains(Text);
    }
    qsizetype JournalCount() const {
        return QDir(state.filePath("Haldrix/runs"))
            .entryList({QStringLiteral("run-*.jsonl")}, QDir::Files)
            .size();
    }
    QString NewestJournal() const {
        const QStringList names = QDir(state.filePath("Haldrix/runs"))
                                      .entryList({QStringLiteral("run-*.jsonl")}, QDir::Files,
                                                 QDir::Name | QDir::Reversed);
        return names.isEmpty() ? QString() : state.filePath("Haldrix/runs/" + names.front());
    }

    QTemporaryDir state;
    QProcess process;
    QString output;
    QString errors;
};

// A kind of the command line that this machine cannot run: one of another processor type, else
// one this processor lacks.
QString KindThisMachineLacks() {
    for (const QString& key : CommandLineKindKeys()) {
        const TLoadKind* kind = FindLoadKind(key.toStdString());
        if (kind == nullptr || !KindSupport(*kind).Supported)
            return key;
    }
    return {};
}

// Refused before any core is loaded: no journal is begun. The window's refusals are the same
// whether a display is reachable (offscreen) or not.
TEST_F(CommandLineModes, ExitStatusesTellPassedWrongResultBadUsageAndCouldNotStart) {
    const QString lacking = KindThisMachineLacks();
    ASSERT_FALSE(lacking.isEmpty()) << "every kind runs here: see the in-process test";
    const QString fifo = state.filePath("report.json");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct TCase {
        QStringList Arguments;
        int Status;
        QString Complaint; // the start of the one line on standard error
    };
    const QString typo = "haldrix: unknown option --cylce; did you mean --cycle?";
    const TCase cases[] = {
        {Words("--cycle --kind int --seconds 1 --rounds 1 --cores 1"), 0, {}},
        {Words("--cycle --kind int --seconds 1 --rounds 1 --cores 1,2 --drill-error 2"), 1, {}},
        {Words("--load 1 --for 1"), 0, {}},
        {Words("--load 1,2 --kind int --for 2 --drill-error 2"), 1, {}},
        {Words("--cycle --cores 0"), 2, "haldrix: --cores: core 0 is not on this machine"},
        {Words("--cycle --cores 99"), 2, "haldrix: --cores: core 99 is not on this machine"},
        {Words("--cycle --seconds -1"), 2, "haldrix: --seconds: -1 is not a whole number"},
        {Words("--cycle --kind nope"), 2, "haldrix: --kind: nope is not one of spin, int"},
        {Words("--cycle --report run.txt"), 2, "haldrix: --report: run.txt does not end in"},
        {Words("--cylce"), 2, typo},
        {Words("-platform offscreen --cylce"), 2, typo},
        {Words("--cycle --kind int --cylce"), 2, "haldrix: --cylce: not an option of --cycle"},
        {Words("file.txt"), 2, "haldrix: unexpected argument file.txt (see --help)"},
        {Words("--cycle --report r.csv --metrics r.csv"), 2,
         "haldrix: --metrics: r.csv is the file of --report too"},
        {Words("--cycle --kind int --report nope/r.json"), 3,
         "haldrix: --report nope/r.json: its folder "},
        {Words("--cycle --kind int --metrics /dev/null"), 3,
         "haldrix: --metrics /dev/null: it is a device"},
        {{"--cycle", "--kind", "int", "--report", fifo},
         3,
         "haldrix: --report " + fifo + ": it is a FIFO"},
        {{"--cycle", "--kind", lacking}, 3, "haldrix: --kind " + lacking + " cannot run here: "},
        {{}, 3, NoDisplayLine()},
    };
    for (const TCase& c : cases) {
        const QString name = c.Arguments.join(' ');
        const qsizetype journals = JournalCount();
        EXPECT_EQ(Run(c.Arguments), c.Status) << name.toStdString() << "\n" << errors.toStdString();
        if (c.Complaint.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << name.toStdString() << ": " << errors.toStdString();
            continue;
        }
        EXPECT_EQ(JournalCount(), journals) << name.toStdString() << ": a run began";
        EXPECT_TRUE(errors.startsWith(c.Complaint))
            << name.toStdString() << ": " << errors.toStdString();
        EXPECT_EQ(errors.count('\n'), 1) << name.toStdString() << ": " << errors.toStdString();
        EXPECT_TRUE(output.isEmpty()) << name.toStdString() << ": " << output.toStdString();
    }
}

// A stability test without --kind checks with the heaviest kind this machine runs; its first
// line gives the run's seed, which --seed replays: the same blocks, so the same goldens.
TEST_F(CommandLineModes, ARunPrintsItsSeedFirstAndReplaysIt) {
    const QRegularExpression firstLine(
        QStringLiteral("^Testing core 1 with (.+): 1 s per core, 1 round; seed ([0-9a-f]{16}); "));
    auto runOnce = [&](const QStringList& More) {
        // The memory kind's goldens need no gibibyte of their own here.
        EXPECT_EQ(Run(Words("--cycle --seconds 1 --rounds 1 --cores 1 --memory 4M") + More), 0)
            << errors.toStdString();
        const QRegularExpressionMatch match = firstLine.match(output);
        EXPECT_TRUE(match.hasMatch()) << output.toStdString();
        EXPECT_EQ(match.captured(1), QString::fromUtf8(DefaultCheckedKind().Caption));
        // A partner is loaded only while the coherence kind has its slice of the turn.
        const bool paired = std::ranges::any_of(
            RotationKinds(), [](const TLoadKind* Kind) { return Kind->Id == TCoherenceKind::Id; });
        EXPECT_EQ(output.contains(QRegularExpression(
                      "round 1 of 1, 1 s on CPU [0-9]+, and its partner CPU [0-9]+ in the "
                      "coherence slice\n")),
                  paired)
            << output.toStdString();
        QFile journal(NewestJournal());
        EXPECT_TRUE(journal.open(QIODevice::ReadOnly));
        const QJsonObject golden =
            QJsonDocument::fromJson(journal.readAll().split('\n')[1]).object();
        EXPECT_EQ(golden["event"], "golden");
        return std::pair{match.captured(2), golden["digest"].toString()};
    };
    const auto [seed, digest] = runOnce({});
    const auto [otherSeed, otherDigest] = runOnce({});
    EXPECT_NE(seed, otherSeed);
    EXPECT_NE(digest, otherDigest);
    EXPECT_EQ(runOnce({"--seed", seed}), std::pair(seed, digest));
    EXPECT_EQ(runOnce({"--seed", "0x" + seed.toUpper()}), std::pair(seed, digest));
}

// Spin computes nothing to check: its runs and loads end without a pass, and say why.
TEST_F(CommandLineModes, SpinNeverPasses) {
    const QString report = state.filePath("spin.json");
    const QString why = "Spin checks no results; no core stopped the machine";
    ASSERT_EQ(Run(Words("--cycle --kind spin --seconds 1 --rounds 1 --cores 1 --report") +
                  QStringList{report}),
              0)
        << errors.toStdString();
    EXPECT_TRUE(output.contains("\nRun unchecked: " + why + "\n")) << output.toStdString();
    EXPECT_FALSE(output.contains("passed")) << output.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json["result"], "unchecked");
    EXPECT_EQ(json["cores"][0]["result"], "unchecked");

    ASSERT_EQ(Run(Words("--load 1 --for 1")), 0) << errors.toStdString();
    EXPECT_TRUE(output.endsWith(": " + why + "\n")) << output.toStdString();
}

// The drill's whole path: the event line, the journal, the report, the exit status.
TEST_F(CommandLineModes, DrillShowsTheWrongResultOnItsCoreEndToEnd) {
    const QString report = state.filePath("report.json");
    ASSERT_EQ(Run(Words("--cycle --kind int --seconds 1 --rounds 1 --cores 1,2 --drill-error 1 "
                        "--report") +
                  QStringList{report}),
              1)
        << errors.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(
        QStringLiteral("\nCore 1 \\(physical core \\d+, thread \\d\\): wrong result \\(Integer\\) "
                       "after \\d+\\.\\d s at "))))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral(
        "\nCore 1 \\(physical core \\d+, thread \\d\\): reproduced 1 of 10 on Core 1; "
        "correct on Core 2\n"))))
        << output.toStdString();
    // Each turn ends with its core's standing; one round needs no summary after it.
    for (const char* result : {"1 \\(physical core \\d+, thread \\d\\): failed, \\d+\\.\\d s, 1 "
                               "wrong result\n",
                               "2 \\(physical core \\d+, thread \\d\\): passed, \\d+\\.\\d s, 0 "
                               "wrong results\nRun failed"})
        EXPECT_EQ(
            output.count(QRegularExpression(QStringLiteral("\nCore ") + QLatin1String(result))), 1)
            << output.toStdString();
    EXPECT_TRUE(output.endsWith("Run failed: wrong results on core 1\nReport: " + report + "\n"))
        << output.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json["result"].toString(), "failed");
    EXPECT_EQ(json["cores"][0]["result"].toString(), "failed");
    EXPECT_EQ(json["cores"][1]["result"].toString(), "passed");
    EXPECT_EQ(json["cores"][0]["retest"]["message"].toString(),
              "reproduced 1 of 10 on Core 1; correct on Core 2");
    const TJournalReading journal = ReadRunJournal(NewestJournal());
    ASSERT_TRUE(journal.Record);
    EXPECT_TRUE(journal.Ended);
    EXPECT_EQ(journal.Record->Cores[0].Errors, 1);
}

// Ended by a real signal mid-run: the workers let go, the journal is closed as stopped, the
// report is written, and the status says the run is no pass. A load with a time is cut short by
// it; one without ends so.
TEST_F(CommandLineModes, SignalsEndTheRunCleanlyAndUnfinished) {
    const struct {
        const char* arguments;
        const char* awaited; // the line after which the signal comes
        int signal;
        int status;
        const char* endLine;   // a pattern
        const char* secondRow; // the report's result of core 2
    } cases[] = {
        {"--cycle --kind int --seconds 5 --cores 1,2", "Core 1 (physical core ", SIGINT, 4,
         "\nRun stopped: no wrong results; core 1 cut short, core 2 skipped\n", ",skipped,"},
        {"--cycle --kind int --seconds 5 --cores 1,2", "Core 1 (physical core ", SIGTERM, 4,
         "\nRun stopped: no wrong results; core 1 cut short, core 2 skipped\n", ",skipped,"},
        {"--cycle --kind int --seconds 5 --cores 1,2", "Core 1 (physical core ", SIGHUP, 4,
         "\nRun stopped: no wrong results; core 1 cut short, core 2 skipped\n", ",skipped,"},
        // The drill fails core 1 at once, and the run goes on with core 2.
        {"--cycle --kind int --seconds 5 --cores 1,2 --drill-error 1", "Core 2 (physical core ",
         SIGTERM, 1, "\nRun stopped: wrong results on core 1; core 2 cut short\n", ",stopped,"},
        {"--load 1 --kind int --for 1m", "Loading ", SIGTERM, 4,
         "\nLoad stopped after 0:0\\d of 1:00: no wrong results\n$", ""},
        {"--load 1 --kind int", "Loading ", SIGINT, 0,
         "\nLoad ended after 0:0\\d: no wrong results\n$", ""},
    };
    for (const auto& c : cases) {
        const bool cycle = QString::fromLatin1(c.arguments).startsWith("--cycle");
        const QString report = state.filePath(QStringLiteral("report%1.csv").arg(c.signal));
        QFile::remove(report);
        const QString name = QStringLiteral("%1, signal %2").arg(c.arguments).arg(c.signal);
        SCOPED_TRACE(name.toStdString());
        output.clear();
        process.start(Program, Words(c.arguments) +
                                   (cycle ? QStringList{"--report", report} : QStringList{}));
        ASSERT_TRUE(AwaitOutput(c.awaited)) << output.toStdString();
        QThread::msleep(300);
        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_EQ(Await(), c.status) << errors.toStdString();
        EXPECT_TRUE(output.contains(QRegularExpression(QString::fromLatin1(c.endLine))))
            << output.toStdString();
        if (!cycle)
            continue;
        // Stopped in its first round, the run tells the core it cut short once, not again over
        // its rounds.
        EXPECT_EQ(output.count("): stopped, "), 1) << output.toStdString();
        const TJournalReading journal = ReadRunJournal(NewestJournal());
        ASSERT_TRUE(journal.Record);
        EXPECT_TRUE(journal.Ended);
        EXPECT_EQ(journal.Record->Outcome, TRunOutcome::Stopped);
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[1].startsWith("1,")) << lines[1].constData();
        EXPECT_TRUE(lines[2].startsWith("2,")) << lines[2].constData();
        EXPECT_TRUE(lines[2].contains(c.secondRow)) << lines[2].constData();
    }
}

// The reader of standard output goes away mid-run (`| head -1`): no SIGPIPE kills the program;
// the run stops as on a signal, says so on standard error, and leaves its journal ended and its
// report written, so that no next start takes it for a crash.
TEST_F(CommandLineModes, AClosedStandardOutputStopsTheRun) {
    const struct {
        const char* arguments;
        const char* endLine; // on standard error
    } cases[] = {
        {"--cycle --kind int --seconds 3 --cores 1,2",
         "\nRun stopped: no wrong results; core 1 cut short, core 2 skipped\n"},
        {"--cycle --kind int --seconds 3 --cores 1,2 --format json",
         "\nRun stopped: no wrong results; core 1 cut short, core 2 skipped\n"},
        {"--load 1,2 --kind int --format json", "\nLoad ended after 0:\\d\\d: no wrong results\n$"},
        {"--load 1,2 --kind int --for 1m", "\nLoad stopped after 0:\\d\\d of 1:00: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const bool cycle = QString::fromLatin1(c.arguments).startsWith("--cycle");
        const QString report = state.filePath("closed.json");
        QFile::remove(report);
        QProcess head;
        process.setStandardOutputProcess(&head);
        head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
        process.start(Program, Words(c.arguments) +
                                   (cycle ? QStringList{"--report", report} : QStringList{}));
        ASSERT_TRUE(head.waitForFinished(15000));
        EXPECT_EQ(head.readAllStandardOutput().count('\n'), 1);
        ASSERT_EQ(Await(), RunExitStatus::Incomplete) << errors.toStdString();
        const QString stopping = cycle ? "haldrix: standard output is closed; stopping the run\n"
                                       : "haldrix: standard output is closed; stopping the load\n";
        EXPECT_TRUE(errors.contains(stopping)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QRegularExpression(QString::fromLatin1(c.endLine))))
            << errors.toStdString();
        if (!cycle)
            continue;
        EXPECT_TRUE(errors.endsWith("\nReport: " + report + "\n")) << errors.toStdString();
        const TJournalReading journal = ReadRunJournal(NewestJournal());
        ASSERT_TRUE(journal.Record);
        EXPECT_TRUE(journal.Ended);
        EXPECT_EQ(journal.Record->Outcome, TRunOutcome::Stopped);
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(json["result"], "stopped");
        EXPECT_EQ(json["cores"][1]["result"], "skipped");
    }
}

// The worker of the program that runs user code while the program is stopped: the core
// loaded at that moment, or 0 when none is (parked workers wait in a system call).
int LoadedCore(qint64 Pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
    int loaded = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + "/comm");
        QFile syscall(tasks + '/' + task + "/syscall");
        if (!comm.open(QIODevice::ReadOnly) || !syscall.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromLatin1(comm.readAll()).trimmed();
        if (name.startsWith("core ") && syscall.readAll().startsWith("-1 "))
            loaded = name.mid(5).toInt();
    }
    return loaded;
}

// Until every thread of the program has stopped.
bool AwaitStopped(qint64 Pid) {
    for (int k = 0; k < 200; ++k) {
        bool all = true;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + '/' + task + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const qsizetype state = text.lastIndexOf(')') + 2;
            // Stopped, or ended already: a zombie stops nothing.
            all = all && state < text.size() && QByteArray("TtZX").contains(text[state]);
        }
        if (all)
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Killed at a random moment, the program leaves a journal whose last turn names the core that
// was loaded (or, while the switch was under way, the next one, right after the loaded core's
// result), and the next run goes on with the turn after it.
TEST_F(CommandLineModes, JournalOfAKilledRunNamesTheLoadedCoreAndResumesAfterIt) {
    constexpr int Kills = 12;
    int loadedAtKill = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        QDir(state.filePath("Haldrix/runs")).removeRecursively();
        process.start(Program, Words("--cycle --kind int --seconds 1 --rounds 2 --cores 1,2"));
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(QRandomGenerator::global()->bounded(100, 4300));
        const qint64 pid = process.processId();
        ::kill(pid_t(pid), SIGSTOP);
        ASSERT_TRUE(AwaitStopped(pid));
        const int loaded = LoadedCore(pid);
        ::kill(pid_t(pid), SIGKILL);
        process.waitForFinished();
        const QString path = NewestJournal();
        SCOPED_TRACE(QStringLiteral("kill %1, core %2 loaded, %3")
                         .arg(kill)
                         .arg(loaded)
                         .arg(path)
                         .toStdString());
        if (path.isEmpty()) {
            EXPECT_EQ(loaded, 0) << "a core was loaded before its journal existed";
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QJsonObject> lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        const TJournalReading journal = ReadRunJournal(path);
        ASSERT_TRUE(journal.Record);
        EXPECT_TRUE(journal.Notes.isEmpty()) << journal.Notes.join('\n').toStdString();
        qsizetype lastTurn = lines.size() - 1;
        while (lastTurn >= 0 && lines[lastTurn]["event"] != "turn")
            --lastTurn;
        if (loaded != 0) {
            ++loadedAtKill;
            ASSERT_GE(lastTurn, 0) << "a core was loaded before its turn was on the disk";
            const int named = lines[lastTurn]["core"].toInt();
            const bool switching = named != loaded && lastTurn > 0 &&
                                   lines[lastTurn - 1]["event"] == "result" &&
                                   lines[lastTurn - 1]["core"].toInt() == loaded;
            EXPECT_TRUE(named == loaded || switching) << "the last turn names core " << named;
        }
        if (journal.Ended)
            continue;

        const TUnfinishedRuns found = FindUnfinishedRuns(state.filePath("Haldrix/runs"));
        ASSERT_EQ(found.Runs.size(), 1u);
        const TUnfinishedRun* unfinished = &found.Runs.front();
        TWorkerPool pool;
        pool.CreateWorkers(Processors::Count());
        TStabilityRun resumed(pool, *unfinished);
        resumed.SetTurnLengthForTesting(30ms);
        std::vector<std::pair<int, int>> turns;
        QEventLoop loop;
        resumed.OnTurn = [&](int core, int round) {
            turns.emplace_back(core, round);
        };
        resumed.OnEnd = [&](const TRunRecord&) {
            loop.quit();
        };
        resumed.Start();
        QTimer::singleShot(5s, &loop, &QEventLoop::quit);
        if (resumed.Running())
            loop.exec();
        ASSERT_FALSE(resumed.Running());
        const std::optional<TResumePoint> next = NextTurn(*journal.Record);
        if (!next) {
            EXPECT_TRUE(turns.empty());
            continue;
        }
        ASSERT_FALSE(turns.empty());
        EXPECT_EQ(turns.front(), std::make_pair(next->Core, next->Round));
        if (lastTurn >= 0) {
            const int cut = lines[lastTurn]["core"].toInt();
            const int round = lines[lastTurn]["round"].toInt();
            const int after = cut == 2 ? 1 : 2;
            EXPECT_EQ(turns.front(), std::make_pair(after, cut == 2 ? round + 1 : round));
        }
        const TJournalReading ended = ReadRunJournal(path);
        EXPECT_TRUE(ended.Ended);
    }
    EXPECT_GE(loadedAtKill, Kills / 2) << "the loaded core is not told apart from the parked ones";
}

// The machine lacks the kind: played in process, since this machine may have every one.
TEST(CommandLineModesInProcess, AKindThisProcessorLacksDoesNotStart) {
    // A kind of this processor family, on a processor of that family played without its unit.
#if defined(__aarch64__)
    CpuFeatures::OverrideForTesting(TCpuFeatures{});
    const char* key = "neon";
    const char* expected = "haldrix: --kind neon cannot run here: this processor has no NEON\n";
#else
    CpuFeatures::OverrideForTesting(TCpuFeatures{.Sse2 = true});
    const char* key = "avx2";
    const char* expected = "haldrix: --kind avx2 cannot run here: this processor has no AVX2\n";
#endif
    TCommandLineRun run;
    run.Settings.KindKey = QString::fromLatin1(key);
    run.Settings.Cores = {1};
    using TMode = int (*)(const TCommandLineRun&, std::FILE*, std::FILE*);
    const TMode modes[] = {[](const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err) {
                               return RunCycleMode(Run, Out, Err);
                           },
                           [](const TCommandLineRun& Run, std::FILE* Out, std::FILE* Err) {
                               return RunLoadMode(Run, Out, Err);
                           }};
    for (const TMode mode : modes) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(mode(run, out, err), RunExitStatus::CouldNotStart);
        char line[256] = {};
        std::rewind(err);
        ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
        EXPECT_STREQ(line, expected);
        EXPECT_EQ(std::fgets(line, sizeof line, err), nullptr) << "more than one line";
        EXPECT_EQ(std::ftell(out), 0);
        std::fclose(out);
        std::fclose(err);
    }
    CpuFeatures::OverrideForTesting(std::nullopt);
}

QList<QJsonObject> JsonLines(const QString& Text) {
    QList<QJsonObject> objects;
    for (const QString& line : Text.split(u'\n', Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && document.isObject())
            << line.toStdString();
        objects << document.object();
    }
    return objects;
}

QStringList EventNames(const QList<QJsonObject>& Events) {
    QStringList names;
    for (const QJsonObject& event : Events)
        names << event["event"].toString();
    return names;
}

// Standard output holds the journal's lines and nothing else; the lines for people move to
// standard error.
TEST_F(CommandLineModes, JsonFormatStreamsTheJournalOnStandardOutput) {
    ASSERT_EQ(Run(Words("--cycle --kind int --seconds 1 --rounds 1 --cores 1,2 --drill-error 2 "
                        "--format json")),
              1)
        << errors.toStdString();
    QFile journal(NewestJournal());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QList<QJsonObject> journalEvents = JsonLines(QString::fromUtf8(journal.readAll()));
    QList<QJsonObject> streamed;
    for (const QJsonObject& event : JsonLines(output))
        if (event["event"] != "not_enough_load")
            streamed << event;
    EXPECT_EQ(streamed, journalEvents);
    const QStringList names = EventNames(journalEvents);
    ASSERT_GE(names.size(), 6) << names.join(' ').toStdString();
    EXPECT_EQ(names.front(), "start");
    EXPECT_EQ(names.back(), "end");
    EXPECT_EQ(names.count("turn"), 2);
    EXPECT_EQ(names.count("result"), 2);
    for (const QJsonObject& event : journalEvents)
        EXPECT_EQ(event["schema_version"], "1.0") << event["event"].toString().toStdString();
    EXPECT_EQ(journalEvents.back()["outcome"], "failed");
    EXPECT_TRUE(errors.contains(QRegularExpression(
        "\\nCore 2 \\(physical core \\d+, thread \\d+\\): wrong result \\(Integer\\)")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains("Run failed: wrong results on core 2\n")) << errors.toStdString();
}

TEST_F(CommandLineModes, JsonFormatOfALoadTellsEachCoresResultOnce) {
    ASSERT_EQ(Run(Words("--load 1,2 --kind int --for 2 --drill-error 2 --format json")), 1)
        << errors.toStdString();
    // A busy machine may take some of a core's processor: that is told, and is no result.
    QList<QJsonObject> events = JsonLines(output);
    events.removeIf([](const QJsonObject& event) { return event["event"] == "not_enough_load"; });
    const QStringList names = EventNames(events);
    EXPECT_EQ(names, (QStringList{"load_start", "load_result", "load_result", "load_end"}))
        << output.toStdString();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0]["cores"].toArray().size(), 2);
    EXPECT_EQ(events[0]["for_seconds"], 2);
    // The failed core is told when it fails, the other when the load ends.
    EXPECT_EQ(events[1]["core"], 2);
    EXPECT_EQ(events[1]["outcome"], "failed");
    EXPECT_GE(events[1]["errors"].toInt(), 1);
    EXPECT_EQ(events[2]["core"], 1);
    EXPECT_EQ(events[2]["outcome"], "passed");
    EXPECT_EQ(events[3]["outcome"], "failed");
    for (const QJsonObject& event : events)
        EXPECT_EQ(event["schema_version"], "1.0");
    EXPECT_TRUE(errors.contains("Load ended after")) << errors.toStdString();
}

// A load agrees on its goldens on the cores it was given, never on core 1 it was not: on its
// first two, or on its one and the kind's reference.
TEST_F(CommandLineModes, ALoadAgreesOnItsGoldensOnItsOwnCores) {
    if (Processors::Count() < 3)
        GTEST_SKIP() << "needs three processors";
    const struct {
        const char* Cores;
        const char* Agreed;
    } cases[] = {
        {"2,3", "agreed on cores 2 and 3 in"},
        {"3", "agreed on core 3 and the scalar reference in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cores);
        EXPECT_EQ(Run(Words("--kind int --for 1 --load") << c.Cores), 0) << errors.toStdString();
        EXPECT_TRUE((output + errors).contains(c.Agreed)) << (output + errors).toStdString();
    }
}

// Each round tells the core's standing, and after the last one, the standing over all rounds
// once more.
TEST_F(CommandLineModes, ARunOfRoundsTellsEachCoresStandingOnceMoreAtItsEnd) {
    ASSERT_EQ(Run(Words("--cycle --kind int --seconds 1 --rounds 2 --cores 1")), 0)
        << errors.toStdString();
    EXPECT_EQ(output.count(QRegularExpression("\\nCore 1 \\(physical core [0-9]+, thread 1\\): "
                                              "passed, [0-9.]+ s, 0 wrong results\\n")),
              3)
        << output.toStdString();
}

// A collector reading the file at any moment of a run finds a whole one.
TEST_F(CommandLineModes, MetricsFileIsWholeWheneverItIsRead) {
    const QString metrics = state.filePath("haldrix.prom");
    process.start(Program, Words("--cycle --kind int --seconds 1 --rounds 2 --cores 1,2 "
                                 "--drill-error 1 --metrics") +
                               QStringList{metrics});
    ASSERT_TRUE(process.waitForStarted());
    int reads = 0;
    QSet<QByteArray> seen;
    while (!process.waitForFinished(5)) {
        QFile file(metrics);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        ++reads;
        seen.insert(text);
        const TMetricsReading reading = ReadMetricsText(text);
        ASSERT_TRUE(reading.Error.isEmpty()) << reading.Error.toStdString() << "\n"
                                             << text.toStdString();
        ASSERT_EQ(reading.Value("haldrix_run_info", {{"kind", "int"}}), 1);
    }
    ASSERT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
    EXPECT_GT(reads, 0);
    EXPECT_GE(seen.size(), 2) << "the file was rewritten as the run went on";

    QFile file(metrics);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TMetricsReading last = ReadMetricsText(file.readAll());
    ASSERT_TRUE(last.Error.isEmpty()) << last.Error.toStdString();
    EXPECT_EQ(last.Value("haldrix_run_outcome", {{"outcome", "failed"}}), 1);
    EXPECT_EQ(last.Value("haldrix_core_outcome", {{"core", "1"}, {"outcome", "failed"}}), 1);
    EXPECT_EQ(last.Value("haldrix_core_outcome", {{"core", "2"}, {"outcome", "passed"}}), 1);
    EXPECT_GE(last.Value("haldrix_core_wrong_results_total", {{"core", "1"}}), 1);
    EXPECT_EQ(last.Value("haldrix_core_wrong_results_total", {{"core", "2"}}), 0);
    EXPECT_GE(last.Value("haldrix_core_tested_seconds_total", {{"core", "2"}}), 1.5);
    EXPECT_TRUE(last.Value("haldrix_run_last_end_timestamp_seconds").has_value());
}

// A machine check on a loaded core's CPU fails that core and lets it go, told apart from a wrong
// result; one on a CPU that nothing loads is only told. Played in process on a fixture, since
// this machine may have no source of its own.
TEST(CommandLineModesInProcess, AMachineCheckFailsTheLoadedCoreOfItsCpu) {
    FakeSysfs root;
    root.Write("proc/interrupts", "           CPU0\n");
    root.Write("dev/kmsg", "");
    const int cpu = Processors::CpuIds()[0];
    QTimer::singleShot(200ms, [&] {
        root.Append("dev/kmsg",
                    QStringLiteral("0,10,100,-;mce: [Hardware Error]: CPU 4095: Machine "
                                   "Check: 0 Bank 1: 9c00\n"
                                   "0,11,110,-;mce: [Hardware Error]: CPU %1: Machine "
                                   "Check: 0 Bank 3: 9c00\n")
                        .arg(cpu)
                        .toLatin1());
    });
    TCommandLineRun run;
    run.Mode = TCommandLineRun::Load;
    run.Settings.KindKey = "int";
    run.Settings.Cores = {1};
    run.For = 30s;
    run.Format = TCommandLineRun::Json;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(RunLoadMode(run, out, err,
                          [&] { return std::make_unique<TMachineCheckWatch>(root.Root()); }),
              RunExitStatus::WrongResult);
    const auto text = [](std::FILE* File) {
        QFile file;
        EXPECT_TRUE(file.open(File, QIODevice::ReadOnly));
        file.seek(0);
        return QString::fromUtf8(file.readAll());
    };
    const QString errors = text(err);
    QList<QJsonObject> events = JsonLines(text(out));
    std::fclose(out);
    std::fclose(err);

    events.removeIf([](const QJsonObject& event) { return event["event"] == "not_enough_load"; });
    ASSERT_EQ(EventNames(events), (QStringList{"load_start", "load_result", "load_end"}));
    EXPECT_EQ(events[1]["core"], 1);
    EXPECT_EQ(events[1]["outcome"], "machine check");
    EXPECT_EQ(events[1]["errors"], 0);
    EXPECT_EQ(events[2]["outcome"], "failed");
    EXPECT_LT(events[2]["seconds"].toDouble(), 10) << "the core was let go at once";
    EXPECT_TRUE(
        errors.contains("Machine check on CPU 4095, which is not loaded: machine check (bank 1)\n"))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QRegularExpression(
        "\\nCore 1: machine check \\(bank 3\\) during Integer after \\d+\\.\\d s\\n")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(
        QRegularExpression("Load ended after [\\d:]+: machine checks on core 1\\n$")))
        << errors.toStdString();
}

} // namespace
