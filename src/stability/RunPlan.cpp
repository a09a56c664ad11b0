// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunPlan.h"

#include "load/kinds/SplitMix.h"
#include "platform/os/CpuTopology.h"
#include "platform/os/LevelThreeCache.h"
#include "platform/os/Processors.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

// Keeps the order's draws apart from the block seeds drawn from the same run seed.
constexpr std::uint64_t OrderSalt = 0x6F72646572000000;

// Which rows share a cache: by level 3 cache where the kernel tells every row's, else by
// package where it tells every row's, else all alike. Numbered from 1 by first row.
void PlaceCaches(TRunRecord& Record, const TCpuTopology& Topology, const QString& SysfsRoot) {
    // Runs parallel to Record.Cores, one key for each row. Clearing it marks a way of grouping as
    // failed, so the next one starts from nothing.
    std::vector<int> keys;
    for (const TCoreResult& row : Record.Cores) {
        const std::optional<int> key = LevelThreeCache::Key(row.Cpu, SysfsRoot);
        // One row without a key discards the keys already read: cache keys and package numbers
        // come from different sources, and a mixture of them could not be compared.
        if (!key || Topology.Find(row.Cpu) == nullptr) {
            keys.clear();
            break;
        }
        keys.push_back(*key);
    }
    if (keys.empty())
        for (const TCoreResult& row : Record.Cores) {
            const TCpuPlace* place = Topology.Find(row.Cpu);
            if (place == nullptr || place->Package < 0) {
                keys.clear();
                break;
            }
            keys.push_back(place->Package);
        }
    // Where both ways failed, the keys are empty and the rows keep CacheDomain 0. Spread then sees
    // a single cache and leaves the turns in their order.
    if (keys.size() != Record.Cores.size())
        return;
    // The new number is worked out before the insertion and is dropped where the key is already
    // there: keys 7, 3, 7 become domains 1, 2, 1.
    std::map<int, int> numbers;
    for (size_t k = 0; k < keys.size(); ++k)
        Record.Cores[k].CacheDomain =
            numbers.try_emplace(keys[k], int(numbers.size()) + 1).first->second;
}

// One turn of each cache in turn, each cache's turns in their order, so that turns that share
// a cache are as far apart as their count allows.
std::vector<int> Spread(const TRunRecord& Record, const std::vector<std::vector<int>>& Turns) {
    std::vector<std::vector<int>> byCache;
    std::map<int, size_t> cacheOf;
    for (size_t turn = 0; turn < Turns.size(); ++turn) {
        // A turn of several rows counts for the cache of its first row. No turn is empty, since
        // the constructor opens each with a row.
        const int domain = Record.Cores[size_t(Turns[turn].front())].CacheDomain;
        const auto [found, added] = cacheOf.try_emplace(domain, byCache.size());
        if (added)
            byCache.emplace_back();
        byCache[found->second].push_back(int(turn));
    }
    std::vector<int> order;
    // Pass k takes the k-th turn of each cache that still has one: caches holding turns 0, 1, 2
    // and 3 give 0, 3, 1, 2. Each pass adds at least one turn until all are placed, so the loop
    // ends.
    for (size_t k = 0; order.size() < Turns.size(); ++k)
        for (const std::vector<int>& turns : byCache)
            if (k < turns.size())
                order.push_back(turns[k]);
    return order;
}

} // namespace

// Rows are appended to those the record holds, so it expects a record without rows. The settings'
// cores are widened first, because the rows are made from them one for one.
void TRunPlan::PlaceCores(TRunRecord& Record, const QString& SysfsRoot) {
    TRunSettings& settings = Record.Settings;
    const std::vector<int> cpus = Processors::CpuIds();
    const TCpuTopology topology(cpus, SysfsRoot);
    // A core's number is its CPU's position in the list, from 1, not the CPU's id: with ids 0, 1,
    // 4, CPU 4 is core 3.
    const auto coreOf = [&](int Cpu) {
        return int(std::ranges::find(cpus, Cpu) - cpus.begin()) + 1;
    };
    // One chosen thread brings in its whole group, once, however many of its threads were chosen.
    // The threads end up next to each other, which the constructor needs to join them into a turn;
    // the cores now follow the topology's order.
    if (settings.ThreadsPerCore == 2) {
        QList<int> cores;
        for (const std::vector<int>& group : topology.ByPhysicalCore())
            if (std::ranges::any_of(group,
                                    [&](int cpu) { return settings.Cores.contains(coreOf(cpu)); }))
                for (const int cpu : group)
                    cores << coreOf(cpu);
        settings.Cores = cores;
    }
    for (const int core : settings.Cores) {
        TCoreResult row{.Core = core};
        // A number outside the list still gets a row, with its CPU and place left at 0, so that
        // the rows keep matching the settings' cores by position.
        if (core >= 1 && size_t(core) <= cpus.size())
            if (const TCpuPlace* place = topology.Find(cpus[size_t(core - 1)])) {
                row.Cpu = place->Cpu;
                row.PhysicalCore = place->PhysicalCore;
                row.Thread = place->Thread;
            }
        Record.Cores.push_back(row);
    }
    PlaceCaches(Record, topology, SysfsRoot);
}

TRunPlan::TRunPlan(const TRunRecord& Record)
    : FRounds(Record.Settings.Rounds), FIdle(Record.Settings.IdleSeconds) {
    const bool both = Record.Settings.ThreadsPerCore == 2;
    // A row joins the turn before it or opens a new one. With two threads per core, physical cores
    // 1, 1, 2, 2 give the turns {0, 1} and {2, 3}; a row whose physical core is unknown (0) stands
    // alone. The first row opens a turn in any case, so there is a previous row and turn to look
    // at.
    for (size_t k = 0; k < Record.Cores.size(); ++k) {
        const int physical = Record.Cores[k].PhysicalCore;
        // The load hops among all of a run's cores within one turn.
        if (k > 0 && (Record.Settings.AllAtOnce || Record.Settings.Pattern == TLoadPattern::Hops ||
                      (both && physical > 0 && physical == Record.Cores[k - 1].PhysicalCore)))
            FTurns.back().push_back(int(k));
        else
            FTurns.push_back({int(k)});
    }
    std::vector<int> ascending(FTurns.size());
    std::iota(ascending.begin(), ascending.end(), 0);
    switch (Record.Settings.Order) {
    case TTurnOrder::Ascending:
        FSequences.push_back(std::move(ascending));
        break;
    case TTurnOrder::Spread:
        FSequences.push_back(Spread(Record, FTurns));
        break;
    case TTurnOrder::Random: {
        // Drawn round after round from the seed alone, so a replay or a resumed run meets the
        // same rounds; a fixed generator rather than a standard distribution, whose draws
        // differ between libraries.
        TSplitMix random(Record.Seed ^ OrderSalt);
        // At least one sequence is drawn even for zero rounds, as Sequence needs one to return.
        for (int round = 0; round < std::max(FRounds, 1); ++round) {
            std::vector<int> order = ascending;
            // A Fisher-Yates shuffle from the back: four turns take three draws, reduced modulo 4,
            // 3 and 2. Another number or order of draws would give the same seed different rounds.
            for (size_t k = order.size(); k > 1; --k)
                std::swap(order[k - 1], order[size_t(random.Next() % k)]);
            FSequences.push_back(std::move(order));
        }
        break;
    }
    }
}

const std::vector<int>& TRunPlan::Sequence(int Round) const {
    // The clamp lets a single sequence serve each round: with one sequence round 3 reads index 0,
    // with three shuffled ones index 2.
    return FSequences[size_t(std::clamp(Round, 1, int(FSequences.size())) - 1)];
}

const std::vector<int>& TRunPlan::Rows(TPlace Place) const {
    // The place picks an entry of the round's sequence, and that entry picks the turn. The index
    // is not checked, so it must lie below the number of turns.
    return FTurns[size_t(Sequence(Place.Round)[size_t(Place.Index)])];
}

std::optional<TRunPlan::TPlace> TRunPlan::After(TPlace Place) const {
    // A sequence holds each turn once, so the number of turns is the length of any round, shuffled
    // or not.
    if (Place.Index + 1 < int(FTurns.size()))
        return TPlace{Place.Index + 1, Place.Round};
    if (Place.Round < FRounds)
        return TPlace{0, Place.Round + 1};
    return std::nullopt;
}

std::optional<TRunPlan::TPlace> TRunPlan::PlaceOf(int Row, int Round) const {
    const std::vector<int>& sequence = Sequence(Round);
    for (size_t place = 0; place < sequence.size(); ++place) {
        // A row belongs to one turn and a turn comes once in a sequence, so the first hit is the
        // answer.
        const std::vector<int>& rows = FTurns[size_t(sequence[place])];
        if (std::ranges::find(rows, Row) != rows.end())
            return TPlace{int(place), Round};
    }
    return std::nullopt;
}

std::chrono::milliseconds TRunPlan::TimeLeft(TPlace Place, std::chrono::milliseconds TurnLength,
                                             std::chrono::milliseconds Into, bool Idling) const {
    const auto turns = int(FTurns.size());
    // Whole rounds to come plus what remains of this one: with 3 rounds of 4 turns, Index 1 in
    // Round 2 leaves 4 + 4 - 1 - 1 = 6 turns.
    const int turnsAfter = (FRounds - Place.Round) * turns + turns - 1 - Place.Index;
    // A turn that overran counts as nothing left rather than as negative time, which would shorten
    // the turns after it.
    const auto rest = Idling ? std::chrono::milliseconds::zero()
                             : std::max(TurnLength - Into, std::chrono::milliseconds::zero());
    return TurnLength * turnsAfter + FIdle * (turnsAfter + int(Idling)) + rest;
}
