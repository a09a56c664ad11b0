// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunPlan.h"

#include "platform/os/CpuTopology.h"
#include "platform/os/Processors.h"

#include <algorithm>

void TRunPlan::PlaceCores(TRunRecord& Record, const QString& SysfsRoot) {
    TRunSettings& settings = Record.Settings;
    const std::vector<int> cpus = Processors::CpuIds();
    const TCpuTopology topology(cpus, SysfsRoot);
    const auto coreOf = [&](int Cpu) {
        return int(std::ranges::find(cpus, Cpu) - cpus.begin()) + 1;
    };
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
        if (core >= 1 && size_t(core) <= cpus.size())
            if (const TCpuPlace* place = topology.Find(cpus[size_t(core - 1)])) {
                row.Cpu = place->Cpu;
                row.PhysicalCore = place->PhysicalCore;
                row.Thread = place->Thread;
            }
        Record.Cores.push_back(row);
    }
}

TRunPlan::TRunPlan(const TRunRecord& Record)
    : FRounds(Record.Settings.Rounds), FIdle(Record.Settings.IdleSeconds) {
    const bool both = Record.Settings.ThreadsPerCore == 2;
    for (size_t k = 0; k < Record.Cores.size(); ++k) {
        const int physical = Record.Cores[k].PhysicalCore;
        if (both && k > 0 && physical > 0 && physical == Record.Cores[k - 1].PhysicalCore)
            FTurns.back().push_back(int(k));
        else
            FTurns.push_back({int(k)});
    }
}

std::optional<TRunPlan::TPlace> TRunPlan::After(TPlace Place) const {
    if (Place.Index + 1 < int(FTurns.size()))
        return TPlace{Place.Index + 1, Place.Round};
    if (Place.Round < FRounds)
        return TPlace{0, Place.Round + 1};
    return std::nullopt;
}

std::optional<TRunPlan::TPlace> TRunPlan::PlaceOf(int Row, int Round) const {
    for (size_t turn = 0; turn < FTurns.size(); ++turn)
        if (std::ranges::find(FTurns[turn], Row) != FTurns[turn].end())
            return TPlace{int(turn), Round};
    return std::nullopt;
}

std::chrono::milliseconds TRunPlan::TimeLeft(TPlace Place, std::chrono::milliseconds TurnLength,
                                             std::chrono::milliseconds Into, bool Idling) const {
    const auto turns = int(FTurns.size());
    const int turnsAfter = (FRounds - Place.Round) * turns + turns - 1 - Place.Index;
    const auto rest = Idling ? std::chrono::milliseconds::zero()
                             : std::max(TurnLength - Into, std::chrono::milliseconds::zero());
    return TurnLength * turnsAfter + FIdle * (turnsAfter + int(Idling)) + rest;
}
