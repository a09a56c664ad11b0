// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/BurstPattern.h"
#include "load/PatternDriver.h"
#include "load/WorkerPool.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <vector>

// Takes loaded cores through load and rest spans drawn from a seed, so that they pass through
// their clock and voltage states again and again. A load span computes whole blocks: its rest
// begins once every core has finished the block it was in, and parks them at no cost.
class TBurstDriver : public QObject, public TPatternDriver {
    Q_OBJECT
public:
    TBurstDriver(TWorkerPool& Pool, std::uint64_t Seed);
    ~TBurstDriver() override;

    void Start(std::vector<int> Cores) override;
    void Stop() override;
    // Each load span, from the wake to the last core's rest; the span under way once it ends.
    std::chrono::nanoseconds LoadTime() const override { return FLoadTime; }
    bool HoldsProcessor() const override { return false; }

    // Changes from load to rest and back so far.
    std::uint64_t Transitions() const { return FTransitions; }

private:
    void EndLoad();
    void AwaitRest();
    void EndRest();
    void Rest(bool Resting);

    TWorkerPool& FPool;
    TBurstPattern FPattern;
    std::vector<int> FCores;
    TBurst FBurst;
    bool FResting = false;
    std::chrono::steady_clock::time_point FAsked;
    std::chrono::steady_clock::time_point FWoken;
    std::chrono::nanoseconds FLoadTime{};
    std::uint64_t FTransitions = 0;
    QTimer FSpan;
    QTimer FPoll;
};
