// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/BackgroundLoad.h"

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A span is switched within this of its end; a checked worker rests once its block is done.
constexpr auto SpanPoll = 1ms;
// Light: 5 to 20 ms of load every 20 to 80 ms, a quarter of the time on the whole.
constexpr std::int64_t ShortestLight = 5'000;
constexpr std::int64_t LongestLight = 20'000;
constexpr std::int64_t ShortestPeriod = 20'000;
constexpr std::int64_t LongestPeriod = 80'000;
constexpr auto LongestWake = 10ms;

std::int64_t Between(TSplitMix& Random, std::int64_t Low, std::int64_t High) {
    return Low + std::int64_t(Random.Next() % std::uint64_t(High - Low + 1));
}

// Each core's own sequence, apart from the turn's bursts, which draw from the seed itself.
std::uint64_t CoreSeed(std::uint64_t Seed, int Core) {
    return TSplitMix(Seed ^ (std::uint64_t(Core) << 32)).Next();
}

} // namespace

TBackgroundLoadDriver::TBackgroundLoadDriver(TWorkerPool& Pool, TBackgroundLoad Load,
                                             std::uint64_t Seed)
    : FPool(Pool), FLoad(Load), FSeed(Seed) {
    FTimer.setInterval(SpanPoll);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TBackgroundLoadDriver::~TBackgroundLoadDriver() {
    Stop();
}

void TBackgroundLoadDriver::Start(std::vector<int> Cores) {
    Stop();
    if (FLoad == TBackgroundLoad::None)
        return;
    FCores = std::move(Cores);
    const auto now = std::chrono::steady_clock::now();
    for (const int core : FCores) {
        FPool.RunThread(quint16(core), true);
        Wake(core, SpansOf(core), now);
    }
    if (FLoad != TBackgroundLoad::Full && !FCores.empty())
        FTimer.start();
}

void TBackgroundLoadDriver::Stop() {
    FTimer.stop();
    const auto now = std::chrono::steady_clock::now();
    for (const int core : FCores) {
        TSpans& spans = SpansOf(core);
        if (!spans.Resting)
            spans.LoadTime += now - spans.Since;
        spans.Resting = false;
        FPool.SetResting(core, false);
    }
    // A worker suspended before it has left its rest would still read as resting when it is
    // loaded next; leaving takes it microseconds.
    const auto deadline = now + LongestWake;
    for (const int core : FCores)
        while (FPool.Resting(core) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    for (const int core : FCores)
        FPool.RunThread(quint16(core), false);
    FCores.clear();
}

bool TBackgroundLoadDriver::Carries(int Core) const {
    return std::ranges::find(FCores, Core) != FCores.end();
}

std::chrono::nanoseconds TBackgroundLoadDriver::LoadTime(int Core) const {
    const auto found = FSpans.find(Core);
    if (found == FSpans.end())
        return {};
    const TSpans& spans = found->second;
    return spans.LoadTime + (Carries(Core) && !spans.Resting
                                 ? std::chrono::steady_clock::now() - spans.Since
                                 : std::chrono::nanoseconds::zero());
}

TBackgroundLoadDriver::TSpans& TBackgroundLoadDriver::SpansOf(int Core) {
    const std::uint64_t seed = CoreSeed(FSeed, Core);
    return FSpans.try_emplace(Core, TSpans{TSplitMix(seed), TBurstPattern(seed)}).first->second;
}

// The load span and the rest after it are drawn together.
void TBackgroundLoadDriver::Wake(int Core, TSpans& Spans,
                                 std::chrono::steady_clock::time_point Now) {
    std::chrono::microseconds load{};
    if (FLoad == TBackgroundLoad::Light) {
        load = std::chrono::microseconds(Between(Spans.Light, ShortestLight, LongestLight));
        const std::chrono::microseconds period(Between(Spans.Light, ShortestPeriod, LongestPeriod));
        Spans.Rest = std::max(period - load, std::chrono::microseconds::zero());
    } else if (FLoad == TBackgroundLoad::Bursts) {
        const TBurst burst = Spans.Bursts.Next();
        load = burst.Load;
        Spans.Rest = burst.Rest;
    }
    if (Spans.Resting)
        FPool.SetResting(Core, false);
    Spans.Resting = false;
    Spans.Since = Now;
    Spans.Next = Now + load;
}

void TBackgroundLoadDriver::Tick() {
    const auto now = std::chrono::steady_clock::now();
    for (const int core : FCores) {
        TSpans& spans = SpansOf(core);
        if (now < spans.Next)
            continue;
        if (spans.Resting) {
            Wake(core, spans, now);
            continue;
        }
        spans.LoadTime += now - spans.Since;
        spans.Resting = true;
        spans.Since = now;
        spans.Next = now + spans.Rest;
        FPool.SetResting(core, true);
    }
}
