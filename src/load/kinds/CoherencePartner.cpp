// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/CoherencePartner.h"

#include "platform/os/CpuTopology.h"
#include "platform/os/LevelThreeCache.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <tuple>

namespace {

// Below the size of a cpu_set_t, so that a partner is pinned without allocating.
constexpr int TableCpus = CPU_SETSIZE;

// What a choice weighs of a CPU: its level 3 cache's key and its physical core, -1 where sysfs
// does not tell.
struct TPlace {
    int Cache = -1;
    int Core = -1;
};

// Lower is better: another cache, then another core, then the nearest number.
std::tuple<bool, bool, int> Rank(int Cpu, const TPlace& Own, int Other, const TPlace& Place) {
    const bool sameCache = Own.Cache < 0 || Place.Cache < 0 || Own.Cache == Place.Cache;
    const bool sibling = Own.Core >= 0 && Own.Core == Place.Core;
    return {sameCache, sibling, std::abs(Other - Cpu)};
}

std::vector<TPlace> PlacesOf(const std::vector<int>& Cpus, const QString& SysfsRoot) {
    const TCpuTopology topology(Cpus, SysfsRoot);
    std::vector<TPlace> places;
    for (const int cpu : Cpus) {
        const TCpuPlace* place = topology.Find(cpu);
        places.push_back({LevelThreeCache::Key(cpu, SysfsRoot).value_or(-1),
                          place != nullptr && place->Known ? place->PhysicalCore : -1});
    }
    return places;
}

struct TTable {
    TTable() {
        const std::vector<int> cpus = Processors::CpuIds();
        const std::vector<TPlace> places = PlacesOf(cpus, QStringLiteral("/sys"));
        for (std::size_t k = 0; k < cpus.size(); ++k)
            if (cpus[k] >= 0 && cpus[k] < TableCpus) {
                Present[std::size_t(cpus[k])] = true;
                Places[std::size_t(cpus[k])] = places[k];
            }
    }

    std::array<bool, TableCpus> Present{};
    std::array<TPlace, TableCpus> Places{};
    // The blocks that load each CPU now, as worker or partner.
    std::array<std::atomic<int>, TableCpus> Loads{};
    // One more than the CPU set, so that zero is none set.
    std::array<std::atomic<int>, TableCpus> Set{};
};

TTable& Table() {
    static TTable table;
    return table;
}

void Pin(int Cpu) {
    if (Cpu < 0 || Cpu >= TableCpus)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(Cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

void Load(TTable& Table, int Cpu, int By) {
    if (Cpu >= 0 && Cpu < TableCpus)
        Table.Loads[std::size_t(Cpu)].fetch_add(By, std::memory_order_relaxed);
}

} // namespace

namespace CoherencePartner {

std::optional<int> Choose(int Cpu, const std::vector<int>& Cpus, const QString& SysfsRoot) {
    const std::vector<TPlace> places = PlacesOf(Cpus, SysfsRoot);
    const auto own = std::ranges::find(Cpus, Cpu);
    const TPlace ownPlace = own != Cpus.end() ? places[std::size_t(own - Cpus.begin())] : TPlace{};
    std::optional<int> best;
    std::tuple<bool, bool, int> bestRank;
    for (std::size_t k = 0; k < Cpus.size(); ++k) {
        if (Cpus[k] == Cpu)
            continue;
        const auto rank = Rank(Cpu, ownPlace, Cpus[k], places[k]);
        if (!best || rank < bestRank) {
            best = Cpus[k];
            bestRank = rank;
        }
    }
    return best;
}

std::optional<int> Peek(int Cpu) {
    TTable& table = Table();
    if (Cpu < 0 || Cpu >= TableCpus)
        return std::nullopt;
    std::optional<int> best;
    if (const int set = table.Set[std::size_t(Cpu)].load(std::memory_order_relaxed); set != 0) {
        best = set - 1;
    } else {
        const TPlace& own = table.Places[std::size_t(Cpu)];
        std::tuple<int, bool, bool, int> bestRank;
        for (int other = 0; other < TableCpus; ++other) {
            if (other == Cpu || !table.Present[std::size_t(other)])
                continue;
            const auto [sameCache, sibling, distance] =
                Rank(Cpu, own, other, table.Places[std::size_t(other)]);
            const std::tuple<int, bool, bool, int> rank{
                table.Loads[std::size_t(other)].load(std::memory_order_relaxed), sameCache, sibling,
                distance};
            if (!best || rank < bestRank) {
                best = other;
                bestRank = rank;
            }
        }
    }
    return best;
}

std::optional<int> Take(int Cpu) {
    const std::optional<int> partner = Peek(Cpu);
    Load(Table(), Cpu, 1);
    if (partner)
        Load(Table(), *partner, 1);
    return partner;
}

void Release(int Cpu, std::optional<int> Partner) {
    TTable& table = Table();
    Load(table, Cpu, -1);
    if (Partner)
        Load(table, *Partner, -1);
}

void SetFor(int Cpu, std::optional<int> Partner) {
    if (Cpu >= 0 && Cpu < TableCpus)
        Table().Set[std::size_t(Cpu)] =
            Partner && *Partner >= 0 && *Partner < TableCpus ? *Partner + 1 : 0;
}

} // namespace CoherencePartner

TPartnerThread::TPartnerThread()
    : FExchange(std::make_unique<CoherenceRing::TExchange>()), FThread([this] { Serve(); }) {}

TPartnerThread::~TPartnerThread() {
    FStop = true;
    FAsked.fetch_add(1, std::memory_order_release);
    FAsked.notify_one();
    FThread.join();
}

CoherenceRing::TExchange& TPartnerThread::Start(int Cpu, std::uint64_t Seed,
                                                const CoherenceRing::TFlip* Flip) {
    CoherenceRing::Reset(*FExchange);
    FCpu = Cpu;
    FSeed = Seed;
    FFlip = Flip;
    FAsked.fetch_add(1, std::memory_order_release);
    FAsked.notify_one();
    return *FExchange;
}

CoherenceRing::TSide TPartnerThread::Join() {
    const std::uint32_t asked = FAsked.load(std::memory_order_relaxed);
    // The partner ends its side within a few lines' trips of the worker's end, unless it waits
    // for a message that a fault made read as none: past the worker's patience it is told to
    // give up, and then ends within one of its sleeps. Not slept for: the worker's share of its
    // core is watched.
    CoherenceRing::TPatience patience;
    bool abandoned = false;
    while (FDone.load(std::memory_order_acquire) != asked) {
        if (!abandoned && patience.Spent()) {
            FExchange->Abandoned.store(1, std::memory_order_release);
            abandoned = true;
        }
        std::this_thread::yield();
    }
    return FSide;
}

void TPartnerThread::Serve() {
    std::uint32_t seen = 0;
    int pinned = -1;
    for (;;) {
        FAsked.wait(seen, std::memory_order_acquire);
        seen = FAsked.load(std::memory_order_acquire);
        if (FStop)
            return;
        if (FCpu != pinned) {
            Pin(FCpu);
            pinned = FCpu;
        }
        FSide = CoherenceRing::Run(*FExchange, FSeed, CoherenceRing::TWay::ToWorker, FFlip);
        FDone.store(seen, std::memory_order_release);
    }
}
