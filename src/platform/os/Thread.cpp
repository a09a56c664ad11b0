// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Thread.h"

#include "platform/os/Exceptions.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Runs a virtual Execute on a pthread that other threads can stop at an arbitrary point and let go
// again. The constructor starts the thread and waits until it is up; the thread then sleeps until
// the suspend count falls to 0. Suspend raises the count, sends a real-time signal whose handler
// parks the thread, and waits for the confirmation; Resume lowers the count and wakes it. Both
// sides meet in atomics, some of them futex words, so the handler needs no lock.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "futex words must be plain ints");

namespace {

thread_local TThread* CurrentThread = nullptr;

// SIGRTMIN is a run-time value in glibc, so this cannot be a constant.
int ParkSignal() {
    return SIGRTMIN + 3;
}

// Returns at once when the word no longer holds `expected`, and may wake without cause, so callers
// check their condition again in a loop.
void FutexWait(std::atomic<int>& word, int expected) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr,
            nullptr, 0);
}

void FutexWakeAll(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

void SetParkSignalBlocked(bool blocked) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, ParkSignal());
    pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

QString SystemErrorText(int code) {
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(strerror(code))).arg(code);
}

} // namespace

TThread::TThread() {
    static std::once_flag handlerInstalled;
    std::call_once(handlerInstalled, [] {
        struct sigaction action {};
        action.sa_handler = &TThread::ParkSignalHandler;
        // System calls that parking interrupts are restarted where the kernel can do so, instead
        // of failing with EINTR in Execute.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(ParkSignal(), &action, nullptr);
    });

    // Set before the thread exists, so that it finds itself suspended on its first look.
    FSuspendCount.store(1);
    const int error = pthread_create(&FHandle, nullptr, &TThread::Run, this);
    if (error != 0)
        throw EThread(QStringLiteral("Thread creation error: ") + SystemErrorText(error));
    // Once this loop ends, FThreadId is written and the park signal is unblocked.
    while (FStarted.load(std::memory_order_acquire) == 0)
        FutexWait(FStarted, 0);
}

TThread::~TThread() {
    ResumeAndWait();
}

void TThread::ResumeAndWait() {
    // A derived destructor may have been here already; the flag keeps the base destructor from
    // resuming a second time.
    if (!FFinalResumeDone) {
        FFinalResumeDone = true;
        Resume();
    }
    WaitFor();
}

void* TThread::Run(void* self) {
    auto* thread = static_cast<TThread*>(self);
    CurrentThread = thread;
    // A new thread inherits its creator's signal mask; were the signal blocked there, Suspend
    // would wait for a confirmation that does not come.
    SetParkSignalBlocked(false);
    thread->FThreadId = pid_t(syscall(SYS_gettid));
    thread->FStarted.store(1, std::memory_order_release);
    FutexWakeAll(thread->FStarted);

    thread->ParkWhileSuspended();
    if (!thread->Terminated())
        thread->Execute();

    // No park may start once the thread is finishing; a Suspend that is waiting gives up.
    SetParkSignalBlocked(true);
    // Stored before FParkAcks changes, so a Suspend woken by that change sees the thread as
    // finished.
    thread->FFinished.store(true);
    thread->FParkAcks.fetch_add(1);
    FutexWakeAll(thread->FParkAcks);
    return nullptr;
}

void TThread::ParkSignalHandler(int) {
    const int savedErrno = errno;
    if (CurrentThread != nullptr)
        CurrentThread->ParkWhileSuspended();
    errno = savedErrno;
}

// Runs on the thread itself, in the park signal's handler or before Execute; async-signal-safe.
// Every park request is confirmed, also one that arrives while the thread is already parked.
// The thread sleeps on FWakeups, which every Resume and Suspend changes, so no change between
// reading the state and going to sleep can be missed.
void TThread::ParkWhileSuspended() {
    for (;;) {
        const int wakeups = FWakeups.load(std::memory_order_acquire);
        const int request = FParkRequests.load(std::memory_order_acquire);
        if (FParkAcks.load() != request) {
            FParkAcks.store(request, std::memory_order_release);
            FutexWakeAll(FParkAcks);
        }
        // The second load catches a Suspend that came after the confirmation above: its request
        // must be confirmed before leaving.
        if (FSuspendCount.load(std::memory_order_acquire) == 0 &&
            FParkRequests.load(std::memory_order_acquire) == request)
            return;
        FutexWait(FWakeups, wakeups);
    }
}

void TThread::WakeParkedThread() {
    FWakeups.fetch_add(1, std::memory_order_release);
    FutexWakeAll(FWakeups);
}

void TThread::Suspend() {
    if (FSuspendCount.fetch_add(1) > 0 || FFinished.load())
        return; // already parked, or nothing left to park

    const int request = FParkRequests.fetch_add(1) + 1;
    WakeParkedThread(); // a thread still inside its last park confirms the new request
    const int error = pthread_kill(FHandle, ParkSignal());
    if (error != 0 && !FFinished.load()) {
        // The signal was not sent, so the count is taken back before throwing.
        FSuspendCount.fetch_sub(1);
        throw EThread(QStringLiteral("Thread error: ") + SystemErrorText(error));
    }
    for (;;) {
        const int acks = FParkAcks.load(std::memory_order_acquire);
        // The unsigned difference keeps the order right when the counters wrap: acks at INT_MIN
        // and request at INT_MAX give 1, so confirmed.
        if (int(unsigned(acks) - unsigned(request)) >= 0 || FFinished.load())
            return;
        FutexWait(FParkAcks, acks);
    }
}

void TThread::Resume() {
    int count = FSuspendCount.load();
    do {
        if (count == 0)
            return;
    } while (!FSuspendCount.compare_exchange_weak(count, count - 1));
    // Only the step from 1 to 0 wakes the thread; after two Suspends the first Resume leaves it
    // parked.
    if (count == 1)
        WakeParkedThread();
}

void TThread::WaitFor() {
    if (FJoined)
        return;
    const int error = pthread_join(FHandle, nullptr);
    if (error != 0)
        throw EThread(QStringLiteral("Thread error: ") + SystemErrorText(error));
    FJoined = true;
}

std::chrono::nanoseconds TThread::CpuTime() const {
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(FHandle, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}
