// Measures the burst pattern and the machine-check watch on this machine: the changes between
// load and rest per second, the share of the load spans that went to checked blocks, the ticks
// of a resting worker, and what the watch costs while nothing is loaded and while a core is.
//   burst_bench [seconds of bursts, default 20]
#include "load/MachineCheckMonitor.h"
#include "load/WorkerPool.h"
#include "platform/os/Processors.h"
#include "stability/BurstDriver.h"
#include "support/ProcFs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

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

// Blocks a second of one core under a steady load.
double SteadyBlockRate(TWorkerPool& Pool, int Core) {
    Pool.RunThread(quint16(Core), true);
    Spin(500ms); // past the self-test and the goldens
    const std::uint64_t before = *Pool.BlocksDone(Core);
    const auto since = Clock::now();
    Spin(3s);
    const double rate = double(*Pool.BlocksDone(Core) - before) / Seconds(Clock::now() - since);
    Pool.RunThread(quint16(Core), false);
    return rate;
}

// Opens of the fixture's /proc/interrupts, counted by inotify: one per look of the watch.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString& Path) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(FFd, Path.toLocal8Bit().constData(), IN_OPEN);
    }
    ~TOpenCounter() { ::close(FFd); }
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(FFd, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    int FFd;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const auto burstFor = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 20);
    const int core = Processors::Count();
    TWorkerPool pool;
    pool.SetHighestCore(core);
    pool.CreateWorkers(core);
    const TLoadKind& kind = DefaultCheckedKind();
    pool.SetLoadKind(kind);
    pool.Goldens().SetSeed(0x5eed, 256);
    std::printf("Core %d, %s\n", core, kind.Caption);

    const double rate = SteadyBlockRate(pool, core);
    std::printf("steady load: %.0f blocks a second (%.2f ms a block)\n", rate, 1000 / rate);

    pool.RunThread(quint16(core), true);
    TBurstDriver driver(pool, 0xb0257);
    const std::uint64_t blocksBefore = *pool.BlocksDone(core);
    const auto since = Clock::now();
    driver.Start({core});
    Spin(burstFor);
    driver.Stop();
    const double elapsed = Seconds(Clock::now() - since);
    const double blocks = double(*pool.BlocksDone(core) - blocksBefore);
    const double loadSeconds = Seconds(driver.LoadTime());
    std::printf("bursts for %.1f s: %llu changes between load and rest, %.1f a second\n", elapsed,
                static_cast<unsigned long long>(driver.Transitions()),
                double(driver.Transitions()) / elapsed);
    std::printf("  load spans %.2f s (%.0f %% of the time), %.0f blocks: checked blocks filled "
                "%.1f %% of the load spans at the steady rate\n",
                loadSeconds, 100 * loadSeconds / elapsed, blocks,
                100 * blocks / rate / loadSeconds);

    pool.SetResting(core, true);
    while (!pool.Resting(core))
        std::this_thread::sleep_for(1ms);
    const pid_t tid = (*pool.Threads())[size_t(core - 1)]->ThreadID();
    const ThreadSample restBefore = SampleThread(tid);
    std::this_thread::sleep_for(3s);
    const ThreadSample restAfter = SampleThread(tid);
    std::printf("a resting worker over 3 s: %lld ticks, %lld context switches, state %c\n",
                restAfter.CpuTicks - restBefore.CpuTicks,
                restAfter.ContextSwitches - restBefore.ContextSwitches, restAfter.State);
    pool.SetResting(core, false);
    pool.RunThread(quint16(core), false);

    QTemporaryDir root;
    QDir().mkpath(root.filePath("proc"));
    QDir().mkpath(root.filePath("dev"));
    {
        QFile interrupts(root.filePath("proc/interrupts"));
        interrupts.open(QIODevice::WriteOnly);
        interrupts.write("           CPU0       CPU1\n"
                         "MCE:          0          0   Machine check exceptions\n");
        QFile log(root.filePath("dev/kmsg"));
        log.open(QIODevice::WriteOnly);
    }
    TOpenCounter opens(root.filePath("proc/interrupts"));
    TMachineCheckMonitor monitor([&] { return std::make_unique<TMachineCheckWatch>(root.path()); });
    const pid_t mainThread = pid_t(syscall(SYS_gettid));
    const ThreadSample idleBefore = SampleThread(mainThread);
    Spin(5s);
    const ThreadSample idleAfter = SampleThread(mainThread);
    std::printf("watch, nothing loaded, over 5 s: %.1f wake-ups a second of the event loop, "
                "%d reads of /proc/interrupts\n",
                double(idleAfter.ContextSwitches - idleBefore.ContextSwitches) / 5, opens.Take());

    pool.RunThread(quint16(core), true);
    monitor.Hold();
    opens.Take();
    Spin(10s);
    std::printf("watch, one core loaded, over 10 s: %.1f reads of /proc/interrupts a second\n",
                double(opens.Take()) / 10);
    monitor.Release();
    pool.RunThread(quint16(core), false);
    return 0;
}
