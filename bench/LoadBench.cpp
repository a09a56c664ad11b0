// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the load engine against stress-ng on the same machine, in one run, and prints one table.
#include "load/ProcessorTopology.h"
#include "load/WorkerPool.h"
#include "platform/os/Processors.h"
#include "support/ProcFs.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
// Both busy measurements and the parked-worker check in main span this time. stress-ng is given 4
// s and measured from 500 ms after its start, so 0.5 + 2 = 2.5 s fits. A window beyond about 3.5 s
// would run on after the load had ended.
constexpr auto Window = 2s;

// Both figures are percentages of busy time over one window.
struct LoadShare {
    double Loaded = 0;
    double Others = 0; // mean over the other CPUs
};

// Blocks the caller for the whole window, because busy time comes from the difference between two
// tick samples. The load must already be running and must outlast the call.
LoadShare MeasureLoad(int cpu) {
    const std::vector<TCpuTicks> before = SampleCpus();
    std::this_thread::sleep_for(Window);
    const std::vector<TCpuTicks> after = SampleCpus();
    LoadShare share;
    int others = 0;
    for (int id : Processors::CpuIds()) {
        // The samples are indexed by CPU id and not by position in the list, so they must reach
        // the highest id listed, even where ids have gaps.
        const double busy = BusyPercent(before[size_t(id)], after[size_t(id)]);
        if (id == cpu) {
            share.Loaded = busy;
        } else {
            share.Others += busy;
            ++others;
        }
    }
    // With a single CPU there are no others to average, and the share stays 0 instead of dividing
    // by zero.
    if (others > 0)
        share.Others /= others;
    return share;
}

// Empty when stress-ng is not installed or does not start; main then prints "n/a" and shows its
// ratios to stress-ng as 0.
std::optional<LoadShare> MeasureStressNg(int cpu) {
    if (QStandardPaths::findExecutable("stress-ng").isEmpty())
        return std::nullopt;
    QProcess stress;
    stress.start("stress-ng",
                 {"--cpu", "1", "--taskset", QString::number(cpu), "--timeout", "4s", "--quiet"});
    if (!stress.waitForStarted())
        return std::nullopt;
    std::this_thread::sleep_for(500ms); // let it start its worker
    const LoadShare share = MeasureLoad(cpu);
    // Waits out the rest of the 4 s, so that this load is gone from the CPU before the next
    // measure uses it.
    stress.waitForFinished(10000);
    return share;
}

// Counts turns, so that the moment it runs again after a resume can be seen.
class ProbeThread final : public TThread {
public:
    // The flag is set before the thread is resumed, since a suspended thread cannot see it and a
    // resumed one would otherwise count on. This belongs here and not in the base class: Execute
    // reads both atomics, which are destroyed before the base destructor runs.
    ~ProbeThread() override {
        Stop.store(true);
        ResumeAndWait();
    }
    std::atomic<long long> Turns{0};
    std::atomic<bool> Stop{false};

protected:
    void Execute() override {
        // Relaxed order is enough, as neither the flag nor the counter publishes other data.
        while (!Stop.load(std::memory_order_relaxed))
            Turns.fetch_add(1, std::memory_order_relaxed);
    }
};

struct Latency {
    double Median = 0;
    double Worst = 0;
};

// Sorts its own copy, leaving the caller's order alone. It needs at least one value. For an even
// count the median is the upper of the middle two: of 1000 values, index 500, the 501st smallest.
Latency Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros.back()};
}

TCoreMask MaskOfCore(int core) {
    TCoreMask mask;
    // Cores count from 1 and mask bits from 0, so core 8 is bit 7.
    mask.SetBit(core - 1);
    return mask;
}

// The processor set is read from the calling thread's own affinity, so a measuring thread that
// pinned itself must let go before the pool pins a new worker.
class PinnedToCore1 {
public:
    PinnedToCore1() {
        // Saved before pinning, as the destructor restores exactly this set. Pid 0 means the
        // calling thread, so the object must be destroyed on the thread that made it.
        sched_getaffinity(0, sizeof FOwn, &FOwn);
        Processors::SetThreadAffinityMask(pthread_self(), MaskOfCore(1));
    }
    ~PinnedToCore1() { sched_setaffinity(0, sizeof FOwn, &FOwn); }
    PinnedToCore1(const PinnedToCore1&) = delete;
    PinnedToCore1& operator=(const PinnedToCore1&) = delete;

private:
    cpu_set_t FOwn;
};

// The probe runs on the loaded core's CPU and the measuring thread on core 1's, so that the
// measuring thread's spinning never delays the probe.
void MeasureAlternation(int core, Latency& suspend, Latency& resume) {
    ProbeThread probe;
    Processors::SetThreadAffinityMask(probe.Handle(), MaskOfCore(core));
    const PinnedToCore1 pinned;
    std::vector<double> suspends, resumes;
    for (int i = 0; i < 1000; ++i) {
        // Read while the probe is suspended, so that a change can only come from the resume below.
        // This relies on Suspend returning only once the probe has stopped; a late turn would end
        // the wait early.
        const long long turns = probe.Turns.load();
        auto start = Clock::now();
        probe.Resume();
        // Spins instead of sleeping, which would add the measuring thread's own wake-up delay to
        // the figure.
        while (probe.Turns.load() == turns) {
        }
        resumes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        probe.Suspend();
        suspends.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    suspend = Summarise(suspends);
    resume = Summarise(resumes);
}

// Each kind the machine runs, on the worker the pool gives it: how busy it keeps its CPU, and how
// long suspending it (wherever it is in a block, with all its vector registers) and resuming it
// take. A resumed worker runs again once its processor time moves.
struct KindFigures {
    const TLoadKind* Kind;
    double Busy;
    Latency Suspend;
    Latency Resume;
};

// `core` counts from 1 and `cpu` is the system's id for the same processor; the two must match, or
// the busy figure belongs to another CPU. The kind stays set in the pool afterwards, while the
// worker is left suspended.
KindFigures MeasureKind(TWorkerPool& pool, const TLoadKind& kind, int core, int cpu) {
    pool.SetLoadKind(kind);
    pool.RunThread(quint16(core), true);
    std::this_thread::sleep_for(200ms);
    // The busy share is taken here, over a full window, before the alternations below begin to
    // interrupt the worker.
    KindFigures figures{&kind, MeasureLoad(cpu).Loaded, {}, {}};
    const TMyThread& worker = *pool.Threads()->at(size_t(core - 1));
    const PinnedToCore1 pinned;
    std::vector<double> suspends, resumes;
    for (int i = 0; i < 200; ++i) {
        auto start = Clock::now();
        pool.RunThread(quint16(core), false);
        suspends.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Taken once the worker is suspended and outside both timed spans. Its processor time
        // stands still from here, so the first different value shows that it has run again.
        const auto parked = worker.CpuTime();
        start = Clock::now();
        pool.RunThread(quint16(core), true);
        while (worker.CpuTime() == parked) {
        }
        resumes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The last alternation ends with the worker running, so it is stopped here to leave the CPU
    // free for the next kind.
    pool.RunThread(quint16(core), false);
    figures.Suspend = Summarise(suspends);
    figures.Resume = Summarise(resumes);
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const std::vector<int> cpus = Processors::CpuIds();
    const int count = GetProcessorCount();
    const int core = count; // the last core, away from where the system tends to work
    const int cpu = cpus.back();

    TWorkerPool pool;
    pool.CreateWorkers(count);
    pool.RunThread(quint16(core), true);
    std::this_thread::sleep_for(200ms);
    const LoadShare haldrix = MeasureLoad(cpu);
    pool.RunThread(quint16(core), false);

    const TMyThread& worker = *pool.Threads()->back();
    // Lets the worker settle after its suspension, so that the switches of parking itself fall
    // before the first sample.
    std::this_thread::sleep_for(100ms);
    const ThreadSample parkedBefore = SampleThread(worker.ThreadID());
    std::this_thread::sleep_for(Window);
    const ThreadSample parkedAfter = SampleThread(worker.ThreadID());

    // Every pool worker is suspended by now, so stress-ng does not share its CPU with the engine's
    // own load.
    const std::optional<LoadShare> stress = MeasureStressNg(cpu);

    Latency suspend, resume;
    MeasureAlternation(core, suspend, resume);

    std::vector<KindFigures> kinds;
    for (const TLoadKind& kind : LoadKinds())
        if (KindSupport(kind).Supported)
            kinds.push_back(MeasureKind(pool, kind, core, cpu));
    pool.SetLoadKind(LoadKinds().front());

    // Starts every other worker, so that freeing meets running and suspended ones alike: with 8
    // processors, cores 1, 3, 5 and 7 run.
    for (int k = 1; k <= count; k += 2)
        pool.RunThread(quint16(k), true);
    const auto freeStart = Clock::now();
    pool.FreeWorkers();
    const double freeMs =
        std::chrono::duration<double, std::milli>(Clock::now() - freeStart).count();

    std::printf("Haldrix load benchmark: %d processors, loaded core %d on CPU %d\n\n", count, core,
                cpu);
    std::printf("%-52s %12s %10s\n", "measure", "value", "target");
    std::printf("%-52s %11.2f%% %10s\n", "loaded core busy, Haldrix (2 s)", haldrix.Loaded,
                ">= 99%");
    std::printf("%-52s %11.2f%% %10s\n", "other cores busy (mean), Haldrix", haldrix.Others, "");
    if (stress) {
        std::printf("%-52s %11.2f%% %10s\n", "loaded core busy, stress-ng --cpu 1 (2 s)",
                    stress->Loaded, "");
        std::printf("%-52s %11.2f%% %10s\n", "other cores busy (mean), stress-ng", stress->Others,
                    "");
        std::printf("%-52s %12.4f %10s\n", "ratio Haldrix / stress-ng",
                    stress->Loaded > 0 ? haldrix.Loaded / stress->Loaded : 0.0, ">= 0.99");
    } else {
        std::printf("%-52s %12s\n", "stress-ng", "n/a");
    }
    // The samples are running totals, so the differences cover only the parked window.
    std::printf("%-52s %12lld %10s\n", "suspended worker CPU ticks (2 s)",
                parkedAfter.CpuTicks - parkedBefore.CpuTicks, "0");
    std::printf("%-52s %12lld %10s\n", "suspended worker context switches (2 s)",
                parkedAfter.ContextSwitches - parkedBefore.ContextSwitches, "0");
    std::printf("%-52s %9.1f us %10s\n", "suspend until parked, median (1000)", suspend.Median,
                "<= 1 ms");
    std::printf("%-52s %9.1f us %10s\n", "suspend until parked, worst", suspend.Worst, "");
    std::printf("%-52s %9.1f us %10s\n", "resume until running again, median (1000)", resume.Median,
                "<= 1 ms");
    std::printf("%-52s %9.1f us %10s\n", "resume until running again, worst", resume.Worst, "");
    std::printf("%-52s %9.2f ms %10s\n", "FreeWorkers, all workers, half running", freeMs, "");
    // Divides by all workers, not just the running ones: 4 ms for 8 workers gives 0.5 ms each.
    std::printf("%-52s %9.3f ms %10s\n", "FreeWorkers per worker", freeMs / count, "<= 10 ms");

    std::printf("\n%-26s %9s %9s %13s %13s %13s %13s\n", "load kind (200 alternations)", "busy",
                "/stress", "suspend med", "suspend worst", "resume med", "resume worst");
    for (const KindFigures& k : kinds)
        std::printf("%-26s %8.2f%% %9.4f %10.1f us %10.1f us %10.1f us %10.1f us\n",
                    k.Kind->Caption, k.Busy,
                    stress && stress->Loaded > 0 ? k.Busy / stress->Loaded : 0.0, k.Suspend.Median,
                    k.Suspend.Worst, k.Resume.Median, k.Resume.Worst);
    std::printf("%-26s %9s %9s %13s %13s %13s\n", "target", ">= 99%", "1.0000", "<= 100 us", "",
                "<= 100 us");
    // The targets are printed for the reader only; the exit code is 0 whether or not they are met.
    return 0;
}
