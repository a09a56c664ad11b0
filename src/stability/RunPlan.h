// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunRecord.h"

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// The order of a run's turns: its rows grouped by turn (one row, or with two threads per core
// the rows of a physical core's threads, or all of them at once), in the settings' order within
// each round, round after round.
class TRunPlan {
public:
    struct TPlace {
        int Index = 0; // of the turn within its round
        int Round = 1;
    };

    // The record's rows for the settings' cores, each with its place and cache read from
    // `SysfsRoot`; with two threads per core, every thread of a chosen core's physical core,
    // side by side.
    static void PlaceCores(TRunRecord& Record, const QString& SysfsRoot);

    // The turns of the record's rows as they are placed; a random order draws from its seed.
    explicit TRunPlan(const TRunRecord& Record);

    // The rows loaded in the turn at `Place`, the first one's core being the one under test.
    const std::vector<int>& Rows(TPlace Place) const;
    // None after the run's last turn.
    std::optional<TPlace> After(TPlace Place) const;
    // The turn of the row's core in `Round`, where the row has one.
    std::optional<TPlace> PlaceOf(int Row, int Round) const;

    // What is left of a run at `Place`: the turns after it and their idles, and the rest of the
    // turn at `Place` unless it is over (`Into` past its length, or idling after it).
    std::chrono::milliseconds TimeLeft(TPlace Place, std::chrono::milliseconds TurnLength,
                                       std::chrono::milliseconds Into, bool Idling) const;

private:
    const std::vector<int>& Sequence(int Round) const;

    std::vector<std::vector<int>> FTurns; // in the rows' order
    // Indices into FTurns: one sequence for every round, or one for each.
    std::vector<std::vector<int>> FSequences;
    int FRounds = 1;
    std::chrono::seconds FIdle{};
};
