// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/BurstDriver.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Alternates load and rest with two timers. FSpan times the load; EndLoad then asks the cores to
// rest, and FPoll runs AwaitRest until they are parked or the wait has lasted too long. FSpan next
// times the rest, until EndRest wakes the cores and draws another burst. FResting tells FSpan's
// one handler which span has run out.
constexpr auto RestPoll = 1ms;
// A core that takes longer to finish its block rests from then on all the same.
constexpr auto LongestBlock = 60ms;

} // namespace

TBurstDriver::TBurstDriver(TWorkerPool& Pool, std::uint64_t Seed) : FPool(Pool), FPattern(Seed) {
    FSpan.setSingleShot(true);
    FSpan.setTimerType(Qt::PreciseTimer);
    connect(&FSpan, &QTimer::timeout, this, [this] {
        if (FResting)
            EndRest();
        else
            EndLoad();
    });
    FPoll.setInterval(RestPoll);
    FPoll.setTimerType(Qt::PreciseTimer);
    connect(&FPoll, &QTimer::timeout, this, [this] { AwaitRest(); });
}

TBurstDriver::~TBurstDriver() {
    Stop();
}

// A restart carries on with the pattern, the load time and the transition count where they stood.
void TBurstDriver::Start(std::vector<int> Cores) {
    Stop();
    FCores = std::move(Cores);
    FWoken = std::chrono::steady_clock::now();
    FBurst = FPattern.Next();
    // Cut to whole milliseconds: a load of 5,900 µs runs for 5 ms.
    FSpan.start(std::chrono::duration_cast<std::chrono::milliseconds>(FBurst.Load));
}

void TBurstDriver::Stop() {
    // Adds a load span cut short; a second Stop finds FCores empty and adds nothing.
    if (!FCores.empty() && !FResting)
        FLoadTime += std::chrono::steady_clock::now() - FWoken;
    FSpan.stop();
    FPoll.stop();
    // Must come before the clear: Rest wakes only the cores that FCores still names.
    Rest(false);
    FCores.clear();
}

void TBurstDriver::EndLoad() {
    Rest(true);
    ++FTransitions;
    FAsked = std::chrono::steady_clock::now();
    FPoll.start();
}

void TBurstDriver::AwaitRest() {
    const bool all = std::ranges::all_of(FCores, [this](int core) { return FPool.Resting(core); });
    if (!all && std::chrono::steady_clock::now() - FAsked < LongestBlock)
        return;
    FPoll.stop();
    // Counted here and not in EndLoad, so that finishing the last blocks belongs to the load.
    FLoadTime += std::chrono::steady_clock::now() - FWoken;
    FSpan.start(std::chrono::duration_cast<std::chrono::milliseconds>(FBurst.Rest));
}

void TBurstDriver::EndRest() {
    Rest(false);
    ++FTransitions;
    FWoken = std::chrono::steady_clock::now();
    FBurst = FPattern.Next();
    FSpan.start(std::chrono::duration_cast<std::chrono::milliseconds>(FBurst.Load));
}

void TBurstDriver::Rest(bool Resting) {
    FResting = Resting;
    for (const int core : FCores)
        FPool.SetResting(core, Resting);
}
