// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/HopsDriver.h"

THopsDriver::THopsDriver(TWorkerPool& Pool, std::uint64_t Seed) : FPool(Pool), FSeed(Seed) {
    // Each span has its own length, so the timer fires once and Hop starts it again.
    FSpan.setSingleShot(true);
    FSpan.setTimerType(Qt::PreciseTimer);
    connect(&FSpan, &QTimer::timeout, this, [this] { Hop(); });
}

THopsDriver::~THopsDriver() {
    Stop();
}

void THopsDriver::Start(std::vector<int> Cores) {
    Stop();
    if (Cores.empty())
        return;
    FCores = std::move(Cores);
    // The pattern outlives Stop, so a restart on the same cores draws its next hop. Another list,
    // even the same cores in another order, begins a new pattern from the same seed.
    if (!FPattern || FPatternCores != FCores) {
        FPattern = std::make_unique<THopPattern>(FCores, FSeed);
        FPatternCores = FCores;
    }
    const THopPattern::THop first = FPattern->Next();
    FCurrent = first.Core;
    for (const int core : FCores)
        FPool.SetResting(core, core != FCurrent);
    FSince = std::chrono::steady_clock::now();
    FAsked += first.Span;
    // The timer counts whole milliseconds: a span of 2,750 µs runs for 2 ms, while `FAsked` keeps
    // all of it. The shortest span, 2 ms, never becomes 0.
    FSpan.start(std::chrono::duration_cast<std::chrono::milliseconds>(first.Span));
}

void THopsDriver::Stop() {
    FSpan.stop();
    // No cores means not running; a second Stop books no time and wakes nobody.
    if (FCores.empty())
        return;
    FLoadTimes[FCurrent] += std::chrono::steady_clock::now() - FSince;
    for (const int core : FCores)
        FPool.SetResting(core, false);
    FCores.clear();
    FCurrent = 0;
}

// Adds the stretch still under way, which is booked only when the load moves or stops; `FCurrent`
// is 0 while stopped.
std::chrono::nanoseconds THopsDriver::LoadTime() const {
    std::chrono::nanoseconds total{};
    for (const auto& [core, time] : FLoadTimes)
        total += time;
    return total + (FCurrent != 0 ? std::chrono::steady_clock::now() - FSince
                                  : std::chrono::nanoseconds::zero());
}

std::chrono::nanoseconds THopsDriver::CoreLoadTime(int Core) const {
    const auto found = FLoadTimes.find(Core);
    return (found == FLoadTimes.end() ? std::chrono::nanoseconds::zero() : found->second) +
           (Core == FCurrent ? std::chrono::steady_clock::now() - FSince
                             : std::chrono::nanoseconds::zero());
}

void THopsDriver::Hop() {
    const THopPattern::THop next = FPattern->Next();
    const auto now = std::chrono::steady_clock::now();
    // The same core again, as with a single one, goes on without a rest, and its stretch stays
    // open.
    if (next.Core != FCurrent) {
        FPool.SetResting(next.Core, false);
        FPool.SetResting(FCurrent, true);
        FLoadTimes[FCurrent] += now - FSince;
        FCurrent = next.Core;
        FSince = now;
        ++FTransitions;
    }
    FAsked += next.Span;
    FSpan.start(std::chrono::duration_cast<std::chrono::milliseconds>(next.Span));
}
