// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/LoadSession.h"
#include "stability/RunRecord.h"

#include <chrono>
#include <map>
#include <optional>

// What --load hands the report and metrics writers of a stability run: a row per core loaded,
// with how long it was loaded before it failed or the load ended, its wrong results and
// machine checks, its first error and its hottest reading; and the memory's errors.
class TLoadRecord {
public:
    // A load's turn is its time, `For`, or without one the seconds it ran, rounded up.
    TLoadRecord(const TLoadKind& Kind, const QList<int>& Cores, std::uint64_t Seed,
                TLoadPattern Pattern, const std::optional<std::chrono::seconds>& For);

    void Found(const TLoadSession::TFinding& Found);
    void Observe(const TMachineReading& Reading);
    // The record as it stands; `Ended` gives every core its outcome, `Cut` (a stop before the
    // load's time was up) passes none.
    const TRunRecord& Record(const TLoadSession& Load, bool Ended, bool Cut);

private:
    const TLoadKind& FKind;
    std::optional<std::chrono::seconds> FFor;
    TRunRecord FRecord;
    std::map<int, double> FFailedAfter; // by core: its first failure's seconds under load
};
