// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/WorkerPool.h"
#include "common/MessageBoxes.h"
#include "platform/os/Processors.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "support/FakeProcessors.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProcFs.h"

#include <QFile>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const long long TicksPerSecond = sysconf(_SC_CLK_TCK);

TMyThread& Worker(const TWorkerPool& pool, int core) {
    return *pool.Threads()->at(size_t(core - 1));
}

long long TicksOver(const TMyThread& worker, std::chrono::milliseconds window) {
    const long long before = SampleThread(worker.ThreadID()).CpuTicks;
    std::this_thread::sleep_for(window);
    return SampleThread(worker.ThreadID()).CpuTicks - before;
}

// A suspended worker confirms its park just before it goes to sleep in the kernel.
bool FallsAsleep(const TMyThread& worker) {
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (SampleThread(worker.ThreadID()).State != 'S')
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

TEST(WorkerPool, CreatesOneSuspendedWorkerPerProcessorInCoreOrder) {
    FakeProcessors machine(20);
    TWorkerPool pool;
    EXPECT_EQ(pool.Threads(), nullptr);
    pool.CreateWorkers(20);
    ASSERT_NE(pool.Threads(), nullptr);
    ASSERT_EQ(pool.Threads()->size(), 20u);
    for (int core = 1; core <= 20; ++core) {
        EXPECT_EQ(Worker(pool, core).CoreNumber.load(), core);
        EXPECT_TRUE(Worker(pool, core).Suspended()) << core;
        // The name top -H and htop show, as the kernel keeps it.
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(Worker(pool, core).ThreadID()));
        ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
        EXPECT_EQ(comm.readAll(), QStringLiteral("core %1\n").arg(core).toLatin1());
    }
}

// Each loaded core burns its whole CPU, on the processor its core number maps to; a
// suspended worker burns nothing and is never scheduled.
TEST(WorkerPool, RunningWorkerLoadsItsOwnProcessorAndSuspendedOneCostsNothing) {
    const std::vector<int> cpus = Processors::CpuIds();
    TWorkerPool pool;
    pool.CreateWorkers(int(cpus.size()));
    const int cores = std::min<int>(int(cpus.size()), 2);
    for (int core = 1; core <= cores; ++core) {
        TMyThread& worker = Worker(pool, core);
        pool.RunThread(quint16(core), true);
        // A shared machine may not give the worker its whole core: the benchmark measures how
        // busy it keeps it; here it must merely burn CPU where it is pinned.
        const long long busy = TicksOver(worker, 500ms);
        EXPECT_GE(busy, TicksPerSecond / 2 / 4) << "core " << core << " does not burn CPU";
        EXPECT_EQ(SampleThread(worker.ThreadID()).LastCpu, cpus[size_t(core - 1)]) << core;

        pool.RunThread(quint16(core), false);
        ASSERT_TRUE(FallsAsleep(worker));
        const long long switches = SampleThread(worker.ThreadID()).ContextSwitches;
        EXPECT_LE(TicksOver(worker, 500ms), 1) << "suspended core " << core << " still busy";
        EXPECT_EQ(SampleThread(worker.ThreadID()).ContextSwitches, switches);
    }
}

// Core k maps to the k-th processor the process may use, not to CPU id k - 1.
TEST(WorkerPool, PinsToTheProcessorSetNotToRawCpuIds) {
    const std::vector<int> cpus = Processors::CpuIds();
    if (cpus.size() < 2)
        GTEST_SKIP() << "needs two processors";
    FakeProcessors machine(std::vector<int>{cpus[1]});
    TWorkerPool pool;
    pool.CreateWorkers(1);
    pool.RunThread(1, true);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(SampleThread(Worker(pool, 1).ThreadID()).LastCpu, cpus[1]);
}

TEST(WorkerPool, StrictAlternationKeepsFollowingTheRequests) {
    TWorkerPool pool;
    pool.CreateWorkers(1);
    TMyThread& worker = Worker(pool, 1);
    for (int i = 0; i < 300; ++i) {
        pool.RunThread(1, true);
        ASSERT_FALSE(worker.Suspended()) << "turn " << i;
        pool.RunThread(1, false);
        ASSERT_TRUE(worker.Suspended()) << "turn " << i;
        ASSERT_TRUE(FallsAsleep(worker)) << "turn " << i;
    }
}

TEST(WorkerPool, RepeatedRequestForTheCurrentStateIsIgnored) {
    TWorkerPool pool;
    pool.CreateWorkers(1);
    TMyThread& worker = Worker(pool, 1);
    pool.RunThread(1, false); // already suspended: a second suspension would never be undone
    pool.RunThread(1, true);
    EXPECT_FALSE(worker.Suspended());
    pool.RunThread(1, true);
    pool.RunThread(1, false);
    EXPECT_TRUE(worker.Suspended());
    EXPECT_LE(TicksOver(worker, 200ms), 1);
}

TEST(WorkerPool, WrongCoreNumberShowsAnErrorAndChangesNoWorker) {
    Application::SetTitle("Haldrix");
    FakeProcessors machine(20);
    TWorkerPool pool;
    pool.OnRefused = [](const QString& Text) {
        ShowErrorBox(Text);
    };
    pool.CreateWorkers(20);
    for (quint16 core : {quint16(0), quint16(17), quint16(65535)}) {
        MessageBoxRecorder boxes;
        pool.RunThread(core, true);
        ASSERT_EQ(boxes.Boxes.size(), 1u) << core;
        EXPECT_EQ(boxes.Boxes[0].Text, "Wrong CPU core!");
        EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Error");
        EXPECT_EQ(boxes.Boxes[0].Flags, MB_ICONERROR);
    }
    for (const TMyThread* worker : *pool.Threads())
        EXPECT_TRUE(worker->Suspended()) << worker->CoreNumber.load();
}

TEST(WorkerPool, CoreBeyondTheMachineOrAbsentPoolDoesNothing) {
    FakeProcessors machine(4);
    TWorkerPool pool;
    pool.RunThread(1, true); // no pool yet
    pool.CreateWorkers(4);
    pool.RunThread(9, true); // a box the machine lacks
    for (const TMyThread* worker : *pool.Threads())
        EXPECT_TRUE(worker->Suspended());
    pool.FreeWorkers();
    EXPECT_EQ(pool.Threads(), nullptr);
    pool.RunThread(1, true);
    EXPECT_EQ(pool.Threads(), nullptr);
}

TEST(WorkerPool, FreeWorkersEndsNeverStartedRunningAndSuspendedWorkers) {
    const int threadsBefore = ThreadCount();
    FakeProcessors machine(20); // workers 17 to 20 have no box: they stay suspended
    TWorkerPool pool;
    // A checked kind's goldens are agreed on a thread of the book's, which outlives the workers.
    ASSERT_TRUE(pool.SetLoadKind(*FindLoadKind("spin")));
    pool.CreateWorkers(20);
    EXPECT_EQ(ThreadCount(), threadsBefore + 20);
    pool.RunThread(2, true);
    pool.RunThread(3, true);
    pool.RunThread(3, false);
    pool.RunThread(5, true);

    pool.FreeWorkers();
    EXPECT_EQ(pool.Threads(), nullptr);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

} // namespace
