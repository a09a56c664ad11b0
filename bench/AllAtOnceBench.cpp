// SPDX-License-Identifier: GPL-3.0-or-later
// Measures how busy each core is while an all-at-once turn loads them together: each worker
// thread's processor time over the turn's wall time, the least and the mean over the cores.
// Beside it, in the same run and on the same CPUs, stress-ng --cpu N --cpu-method matrixprod as
// an outside load to compare with, where it is installed: its workers' processor time over N
// times its wall time, as the kernel counts its children.
//   all_at_once_bench [cores, default 4] [seconds, default 5]
#include "platform/os/Processors.h"
#include "stability/StabilityRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(std::chrono::nanoseconds Duration) {
    return std::chrono::duration<double>(Duration).count();
}

// Each core's share of the turn, sampled just before it ends, so that the wait for its last
// block does not count.
std::vector<double> HaldrixShares(int Cores, int TurnSeconds) {
    TWorkerPool pool;
    pool.CreateWorkers(Processors::Count());
    TRunSettings settings;
    settings.KindKey = "int";
    settings.SecondsPerCore = TurnSeconds;
    settings.Rounds = 1;
    for (int core = 1; core <= Cores; ++core)
        settings.Cores << core;
    settings.AllAtOnce = true;
    QTemporaryDir journals;
    TStabilityRun run(pool, settings, journals.path());
    std::vector<std::chrono::nanoseconds> cpuAtStart;
    Clock::time_point since;
    std::vector<double> shares;
    QTimer sample;
    sample.setSingleShot(true);
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const double wall = Seconds(Clock::now() - since);
        for (int core = 1; core <= Cores; ++core)
            shares.push_back(Seconds(pool.CpuTime(core).value_or(std::chrono::nanoseconds{}) -
                                     cpuAtStart[size_t(core - 1)]) /
                             wall);
    });
    run.OnTurn = [&](int, int) {
        since = Clock::now();
        for (int core = 1; core <= Cores; ++core)
            cpuAtStart.push_back(pool.CpuTime(core).value_or(std::chrono::nanoseconds{}));
        sample.start(std::chrono::seconds(TurnSeconds) - std::chrono::milliseconds(200));
    };
    QEventLoop loop;
    run.OnEnd = [&](const TRunRecord&) {
        loop.quit();
    };
    run.Start();
    if (run.Running())
        loop.exec();
    return shares;
}

// The mean share of stress-ng's workers; none where it is not installed or fails.
std::optional<double> StressShare(int Cores, int TurnSeconds) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
    if (program.isEmpty())
        return std::nullopt;
    QStringList cpus;
    for (int core = 1; core <= Cores; ++core)
        cpus << QString::number(Processors::CpuOfCore(core));
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto started = Clock::now();
    QProcess stress;
    stress.start(program,
                 {"--cpu", QString::number(Cores), "--cpu-method", "matrixprod", "--taskset",
                  cpus.join(','), "--timeout", QString::number(TurnSeconds), "--quiet"});
    if (!stress.waitForFinished((TurnSeconds + 30) * 1000) || stress.exitCode() != 0)
        return std::nullopt;
    const double wall = Seconds(Clock::now() - started);
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto cpu = [](const rusage& Usage) {
        return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
               double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    };
    return (cpu(after) - cpu(before)) / (wall * Cores);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int cores = std::min(argc > 1 ? std::atoi(argv[1]) : 4, Processors::Count());
    const int seconds = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 2);
    if (cores < 1) {
        std::fprintf(stderr, "no cores to load\n");
        return 1;
    }
    const std::vector<double> shares = HaldrixShares(cores, seconds);
    if (shares.empty()) {
        std::fprintf(stderr, "the run loaded nothing\n");
        return 1;
    }
    double mean = 0;
    for (const double share : shares)
        mean += share / double(shares.size());
    const double least = *std::ranges::min_element(shares);
    std::printf("Haldrix all at once, %d cores, %d s: busy %.1f %% least, %.1f %% mean (goal: "
                "every core at least 99 %%)\n",
                cores, seconds, least * 100, mean * 100);
    for (size_t k = 0; k < shares.size(); ++k)
        std::printf("  core %zu: %.1f %%\n", k + 1, shares[k] * 100);
    if (const std::optional<double> stress = StressShare(cores, seconds))
        std::printf("stress-ng --cpu %d --cpu-method matrixprod, %d s: busy %.1f %% mean; "
                    "Haldrix's least / stress-ng's mean = %.3f\n",
                    cores, seconds, *stress * 100, least / *stress);
    else
        std::printf("stress-ng is not installed or did not run: no outside load to compare "
                    "with\n");
    return least >= 0.99 ? 0 : 2;
}
