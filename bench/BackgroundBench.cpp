// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the background load and the hops on this machine. Light and bursts: the share of
// their time the background cores were busy beside the share their spans asked for, and the
// share the core under test, loaded steadily beside them, kept. Hops: the moves of the load
// from core to core per second beside those its spans asked for.
//   background_bench [seconds of each, default 10] [cores, default 4]
#include "load/HopsDriver.h"
#include "load/WorkerPool.h"
#include "platform/os/Processors.h"
#include "stability/BackgroundLoad.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void Spin(std::chrono::milliseconds For) {
    QEventLoop loop;
    QTimer::singleShot(For, &loop, &QEventLoop::quit);
    loop.exec();
}

double Seconds(Clock::duration Duration) {
    return std::chrono::duration<double>(Duration).count();
}

double CpuSeconds(const TWorkerPool& Pool, int Core) {
    return Seconds(Pool.CpuTime(Core).value_or(std::chrono::nanoseconds::zero()));
}

constexpr std::uint64_t Seed = 0xbac6;

void Background(TWorkerPool& Pool, TBackgroundLoad Load, const std::vector<int>& Cores,
                std::chrono::seconds For) {
    const int tested = Cores.front();
    const std::vector<int> beside(Cores.begin() + 1, Cores.end());
    TBackgroundLoadDriver driver(Pool, Load, Seed);
    Pool.RunThread(quint16(tested), true);
    std::vector<double> before;
    for (const int core : Cores)
        before.push_back(CpuSeconds(Pool, core));
    const auto since = Clock::now();
    driver.Start(beside);
    Spin(For);
    driver.Stop();
    const double elapsed = Seconds(Clock::now() - since);
    Pool.RunThread(quint16(tested), false);
    std::printf("%s: core %d under test busy %.1f %%\n", BackgroundWord(Load).toUtf8().constData(),
                tested, 100 * (CpuSeconds(Pool, tested) - before[0]) / elapsed);
    for (size_t k = 1; k < Cores.size() && Load != TBackgroundLoad::None; ++k) {
        const double asked = Seconds(driver.LoadTime(Cores[k])) / elapsed;
        const double busy = (CpuSeconds(Pool, Cores[k]) - before[k]) / elapsed;
        std::printf("  core %d: asked %.1f %%, busy %.1f %%, busy/asked %.2f\n", Cores[k],
                    100 * asked, 100 * busy, asked > 0 ? busy / asked : 0);
    }
}

void Hops(TWorkerPool& Pool, const std::vector<int>& Cores, std::chrono::seconds For) {
    THopsDriver driver(Pool, Seed);
    for (const int core : Cores)
        Pool.RunThread(quint16(core), true);
    const auto since = Clock::now();
    driver.Start(Cores);
    Spin(For);
    const double elapsed = Seconds(Clock::now() - since);
    const double asked = std::chrono::duration<double>(driver.AskedTime()).count();
    const auto moves = double(driver.Transitions());
    driver.Stop();
    for (const int core : Cores)
        Pool.RunThread(quint16(core), false);
    // The moves the spans asked for: one per span, had each been kept to the microsecond.
    std::printf("hops over %zu cores: %.0f moves in %.1f s, %.1f per s; asked %.1f per s; "
                "achieved/asked %.3f\n",
                Cores.size(), moves, elapsed, moves / elapsed, moves / asked, asked / elapsed);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const auto seconds = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const int count = std::clamp(argc > 2 ? std::atoi(argv[2]) : 4, 2, Processors::Count());
    TWorkerPool pool;
    pool.SetHighestCore(Processors::Count());
    pool.CreateWorkers(Processors::Count());
    // One kind: the rotation's change of kind would dip every load it falls in.
    const TLoadKind& kind = *FindLoadKind("int");
    pool.SetLoadKind(kind);
    pool.Goldens().SetSeed(Seed, 256);
    // The last cores, away from the first, which the system uses most.
    std::vector<int> cores;
    for (int core = Processors::Count() - count + 1; core <= Processors::Count(); ++core)
        cores.push_back(core);
    std::printf("Cores %d-%d, %s, %lld s each\n", cores.front(), cores.back(), kind.Caption,
                static_cast<long long>(seconds.count()));
    for (const int core : cores)
        pool.RunThread(quint16(core), true);
    Spin(2s); // past the self-test and the goldens
    for (const int core : cores)
        pool.RunThread(quint16(core), false);
    // The core under test alone first, beside which the others' load is read.
    Background(pool, TBackgroundLoad::None, cores, seconds);
    Background(pool, TBackgroundLoad::Light, cores, seconds);
    Background(pool, TBackgroundLoad::Bursts, cores, seconds);
    Background(pool, TBackgroundLoad::Full, cores, seconds);
    Hops(pool, cores, seconds);
    return 0;
}
