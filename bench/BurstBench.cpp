// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the burst pattern and the machine-check watch on this machine: the changes between
// load and rest per second, the share of the load spans that went to checked blocks, the ticks
// of a resting worker, and what the watch costs while nothing is loaded and while a core is.
//   burst_bench [seconds of bursts, default 20]
#include "load/MachineCheckMonitor.h"
#include "load/WorkerPool.h"
#include "platform/os/Processors.h"
#include "load/BurstDriver.h"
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

// The nanoseconds a thread ran and waited runnable for its CPU, as the scheduler counts them.
struct TSchedule {
    double Ran = 0;
    double Waited = 0;
};

TSchedule Schedule(pid_t Tid) {
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(Tid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 2 ? TSchedule{}
                             : TSchedule{fields[0].toDouble() / 1e9, fields[1].toDouble() / 1e9};
}

// Opens of the fixture's /proc/interrupts, counted by inotify: one per look of the watch.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString& Path) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // With the closes between them, no two events in a row are alike: the kernel merges
        // those that are.
        inotify_add_watch(FFd, Path.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE_NOWRITE);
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

    constexpr std::uint64_t Seed = 0xb0257;
    pool.RunThread(quint16(core), true);
    Spin(2s); // past the self-test and the goldens
    TBurstDriver driver(pool, Seed);
    const TMyThread& worker = *(*pool.Threads())[size_t(core - 1)];
    const std::uint64_t blocksBefore = *pool.BlocksDone(core);
    const TSchedule scheduleBefore = Schedule(worker.ThreadID());
    const auto since = Clock::now();
    driver.Start({core});
    Spin(burstFor);
    driver.Stop();
    const double elapsed = Seconds(Clock::now() - since);
    const double blocks = double(*pool.BlocksDone(core) - blocksBefore);
    const TSchedule scheduleAfter = Schedule(worker.ThreadID());
    const double ran = scheduleAfter.Ran - scheduleBefore.Ran;
    const double runnable = ran + scheduleAfter.Waited - scheduleBefore.Waited;
    const double loadSeconds = Seconds(driver.LoadTime());
    // The changes the drawn spans would make in that time, were every span kept to the
    // microsecond.
    TBurstPattern pattern(Seed);
    std::chrono::microseconds drawn{0};
    std::uint64_t nominal = 0;
    while (Seconds(drawn) < elapsed) {
        const TBurst burst = pattern.Next();
        drawn += burst.Load;
        nominal += Seconds(drawn) < elapsed;
        drawn += burst.Rest;
        nominal += Seconds(drawn) < elapsed;
    }
    std::printf("bursts for %.1f s: %llu changes between load and rest, %.1f a second; the drawn "
                "spans make %llu (achieved/drawn %.2f)\n",
                elapsed, static_cast<unsigned long long>(driver.Transitions()),
                double(driver.Transitions()) / elapsed, static_cast<unsigned long long>(nominal),
                double(driver.Transitions()) / double(nominal));
    // Awake, the worker does nothing but compute blocks: the time it was not runnable within
    // the load spans is what waking and parking cost. Time it waited for its CPU went to other
    // programs on a shared machine.
    std::printf("  load spans %.2f s (%.0f %% of the time), %.0f blocks: the worker was runnable "
                "%.2f %% of them (it ran %.1f %%, and waited for its CPU the rest)\n",
                loadSeconds, 100 * loadSeconds / elapsed, blocks, 100 * runnable / loadSeconds,
                100 * ran / loadSeconds);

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
    std::printf("watch, nothing loaded, over 5 s: %lld wake-ups of the event loop (one is the "
                "bench's own end of the 5 s), %d reads of /proc/interrupts\n",
                idleAfter.ContextSwitches - idleBefore.ContextSwitches, opens.Take());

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
