// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Thread.h"
#include "support/ProcFs.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts its turns: a stopped counter proves the thread is parked wherever it was.
class CountingThread final : public TThread {
public:
    // The thread has to end here and not in the base destructor: by then the counters and this
    // class's Execute would be gone while the loop still used them. Stop is set first, or the wait
    // would never return.
    ~CountingThread() override {
        Stop.store(true);
        ResumeAndWait();
    }
    std::atomic<long long> Turns{0};
    std::atomic<bool> Stop{false};
    std::atomic<bool> Executed{false};

protected:
    void Execute() override {
        // Set before the loop, so that entering Execute is noticed even if no turn is ever
        // counted.
        Executed.store(true);
        while (!Stop.load(std::memory_order_relaxed))
            Turns.fetch_add(1, std::memory_order_relaxed);
    }
};

long long TurnsAfter(const CountingThread& thread, std::chrono::milliseconds wait) {
    std::this_thread::sleep_for(wait);
    return thread.Turns.load();
}

TEST(Thread, IsCreatedSuspendedAndStartsOnResume) {
    CountingThread thread;
    EXPECT_TRUE(thread.Suspended());
    EXPECT_GT(thread.ThreadID(), 0);
    EXPECT_EQ(TurnsAfter(thread, 50ms), 0);
    EXPECT_FALSE(thread.Executed.load());

    thread.Resume();
    EXPECT_FALSE(thread.Suspended());
    // Polls for up to five seconds, since a loaded machine may start the thread late.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (thread.Turns.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(thread.Turns.load(), 0);
}

TEST(Thread, SuspendStopsABusyThreadWhereverItIs) {
    CountingThread thread;
    thread.Resume();
    std::this_thread::sleep_for(20ms);
    thread.Suspend();
    const long long parkedAt = thread.Turns.load();
    EXPECT_EQ(TurnsAfter(thread, 100ms), parkedAt);
    EXPECT_EQ(SampleThread(thread.ThreadID()).State, 'S');

    thread.Resume();
    EXPECT_GT(TurnsAfter(thread, 100ms), parkedAt);
}

// Suspensions add up: after two, one resume leaves the thread parked and the second frees it. The
// extra resume at the start must not be saved up, or the first resume after the two suspensions
// would already set the thread running.
TEST(Thread, SuspensionsNestAndResumingARunningThreadChangesNothing) {
    CountingThread thread;
    thread.Resume();
    thread.Resume();
    EXPECT_FALSE(thread.Suspended());

    thread.Suspend();
    thread.Suspend();
    thread.Resume();
    EXPECT_TRUE(thread.Suspended());
    const long long parkedAt = thread.Turns.load();
    EXPECT_EQ(TurnsAfter(thread, 50ms), parkedAt);

    thread.Resume();
    EXPECT_FALSE(thread.Suspended());
    EXPECT_GT(TurnsAfter(thread, 50ms), parkedAt);
}

TEST(Thread, TerminatedBeforeItEverRanSkipsExecute) {
    auto* thread = new CountingThread;
    thread->Terminate();
    delete thread; // the single resume of the destructor lets it start and return at once
    SUCCEED();

    CountingThread waited;
    // Stop stays false here, so if Execute did run, WaitFor would never return.
    waited.Terminate();
    waited.Resume();
    waited.WaitFor();
    EXPECT_FALSE(waited.Executed.load());
}

// Each round ends on Suspend, so the counter must stand still after the last one, wherever the
// thread was caught.
TEST(Thread, ManyFastAlternationsNeverHang) {
    CountingThread thread;
    for (int i = 0; i < 2000; ++i) {
        thread.Resume();
        thread.Suspend();
    }
    const long long parkedAt = thread.Turns.load();
    EXPECT_EQ(TurnsAfter(thread, 20ms), parkedAt);
}

} // namespace
