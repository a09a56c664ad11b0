// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the stability run on this machine: how long neither core is loaded when a turn passes
// to the next core (200 switches), how busy the loaded core is during its turn, what the
// journal's durable lines cost per turn (a result and the next turn, 200 turns), and how long the
// real program takes for 2 rounds of every core at --seconds 1 against the nominal time.
//   cycle_bench [folder on the disk to measure the journal in, default the current one]
#include "platform/os/Processors.h"
#include "stability/StabilityRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int Switches = 200;

struct TSummary {
    double Median = 0;
    double Worst = 0;
};

TSummary Summarise(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return {Values[Values.size() / 2], Values.back()};
}

double Ms(Clock::duration Duration) {
    return std::chrono::duration<double, std::milli>(Duration).count();
}

void RunToEnd(TStabilityRun& Run) {
    QEventLoop loop;
    Run.OnEnd = [&](const TRunRecord&) {
        loop.quit();
    };
    Run.Start();
    if (Run.Running())
        loop.exec();
}

// The gap as the run times it (from the old worker's suspension to the new one's resumption),
// and until the new worker has used processor time, which adds its wake-up.
void MeasureSwitches(TWorkerPool& Pool, const QString& Folder, const char* Kind) {
    TStabilityRun run(Pool, TRunSettings{Kind, {}, 1, Switches / 2 + 1, {1, 2}, false}, Folder);
    run.SetTurnLengthForTesting(20ms);
    std::vector<double> gaps;
    std::vector<double> untilRunning;
    run.OnTurn = [&](int Core, int Round) {
        const auto resumed = Clock::now();
        const TMyThread* worker = (*Pool.Threads())[size_t(Core - 1)];
        const auto cpu = worker->CpuTime();
        // Polled asleep, so as not to take the new worker's processor from it.
        while (worker->CpuTime() == cpu && Clock::now() - resumed < 100ms)
            std::this_thread::sleep_for(20us);
        if (Core == 1 && Round == 1)
            return;
        gaps.push_back(Ms(run.LastSwitchGap()));
        untilRunning.push_back(gaps.back() + Ms(Clock::now() - resumed));
    };
    RunToEnd(run);
    gaps.resize(std::min<size_t>(gaps.size(), Switches));
    untilRunning.resize(gaps.size());
    const TSummary gap = Summarise(gaps);
    const TSummary running = Summarise(untilRunning);
    std::printf("switch, %-6s suspend+resume   median %7.3f ms  worst %7.3f ms  (%zu switches)\n",
                Kind, gap.Median, gap.Worst, gaps.size());
    std::printf("switch, %-6s until it runs     median %7.3f ms  worst %7.3f ms\n", Kind,
                running.Median, running.Worst);
}

void MeasureBusyShare(TWorkerPool& Pool, const QString& Folder) {
    TStabilityRun run(Pool, TRunSettings{"int", {}, 1, 2, {1, 2}, false}, Folder);
    std::vector<double> shares;
    int current = 0;
    std::chrono::nanoseconds cpuSince{};
    Clock::time_point since;
    const auto close = [&] {
        if (current == 0)
            return;
        const auto cpu = (*Pool.Threads())[size_t(current - 1)]->CpuTime() - cpuSince;
        shares.push_back(100.0 * double(cpu.count()) /
                         double(std::chrono::nanoseconds(Clock::now() - since).count()));
    };
    run.OnTurn = [&](int Core, int) {
        close();
        current = Core;
        cpuSince = (*Pool.Threads())[size_t(Core - 1)]->CpuTime();
        since = Clock::now();
    };
    RunToEnd(run);
    close();
    const TSummary share = Summarise(shares);
    std::printf("busy share of the loaded core    median %6.2f %%   worst %6.2f %%  (%zu turns of "
                "1 s)\n",
                share.Median, share.Worst, shares.size());
}

void MeasureJournal(const QString& Folder) {
    TRunRecord start;
    start.Settings = {"int", "Integer, checked", 1, Switches, {1, 2}, false};
    start.Started = QDateTime::currentDateTime();
    for (int core : start.Settings.Cores)
        start.Cores.push_back({.Core = core, .Cpu = core - 1});
    TRunJournal journal(Folder, start);
    std::vector<double> times;
    for (int turn = 0; turn < Switches; ++turn) {
        const auto begin = Clock::now();
        journal.Result({.Core = 1 + turn % 2, .Outcome = TCoreOutcome::Passed, .TestedSeconds = 1},
                       1 + turn / 2);
        journal.Turn(2 - turn % 2, 1 - turn % 2, 1 + turn / 2);
        times.push_back(Ms(Clock::now() - begin));
    }
    const TSummary cost = Summarise(times);
    std::printf("journal per turn (result + turn) median %7.3f ms  worst %7.3f ms\n", cost.Median,
                cost.Worst);
}

void MeasureWholeRun(const QString& Folder) {
    const int cores = Processors::Count();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), Folder);
    program.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(HALDRIX_EXECUTABLE),
                  {"--cycle", "--seconds", "1", "--rounds", "2", "--kind", "int"});
    program.waitForFinished(10 * 60 * 1000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double nominal = 2.0 * cores;
    std::printf("haldrix --cycle --seconds 1 --rounds 2, %d cores: %.3f s for %.0f s nominal "
                "(%+.1f %%), status %d\n",
                cores, seconds, nominal, 100 * (seconds / nominal - 1), program.exitCode());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString disk = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir folder(disk + QStringLiteral("/cycle_bench-XXXXXX"));
    if (!folder.isValid() || Processors::Count() < 2) {
        std::fputs("cycle_bench needs two processors and a folder it can write\n", stderr);
        return 1;
    }
    TWorkerPool pool;
    pool.CreateWorkers(Processors::Count());
    MeasureSwitches(pool, folder.path(), "spin");
    MeasureSwitches(pool, folder.path(), "int");
    MeasureBusyShare(pool, folder.path());
    MeasureJournal(folder.path());
    MeasureWholeRun(folder.path());
    return 0;
}
