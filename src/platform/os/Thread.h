// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sys/types.h>

// A system thread with the classic suspend semantics: it may be created suspended, and every
// Suspend stops it wherever it is, however busy, until a matching Resume. Suspension is
// asynchronous: a real-time signal parks the thread in its handler, and Suspend returns only
// once the thread has confirmed that it is parked.
class TThread {
public:
    // The thread is always created suspended: Execute is virtual, so it may run only once the
    // derived object exists. Resume starts it.
    TThread();
    virtual ~TThread(); // resumes once, then waits for the thread to finish
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();  // lowers the suspend count; the thread runs again when it reaches 0
    void Suspend(); // raises the suspend count; returns once the thread is parked
    void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
    void WaitFor(); // until Execute has returned

    bool Suspended() const { return FSuspendCount.load() > 0; }
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
    pthread_t Handle() const { return FHandle; }
    pid_t ThreadID() const { return FThreadId; } // the kernel's id, as /proc/self/task shows it
    // The processor time the thread has used; zero where the system does not tell.
    std::chrono::nanoseconds CpuTime() const;

protected:
    virtual void Execute() = 0;
    // What the destructor does. A derived class whose Execute reads its own members calls it
    // in its destructor, so that the thread has ended before those members do.
    void ResumeAndWait();

private:
    static void* Run(void* self);
    static void ParkSignalHandler(int);
    void ParkWhileSuspended();
    void WakeParkedThread();

    pthread_t FHandle{};
    pid_t FThreadId = 0;
    bool FJoined = false;
    bool FFinalResumeDone = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    // Futex words, shared with the parked thread.
    std::atomic<int> FSuspendCount{0};
    std::atomic<int> FParkRequests{0}; // Suspend calls that sent the park signal
    std::atomic<int> FParkAcks{0};     // the last request the thread confirmed as parked
    std::atomic<int> FWakeups{0};      // changes on every Resume and Suspend
    std::atomic<int> FStarted{0};
};
