// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/HopPattern.h"
#include "load/PatternDriver.h"
#include "load/WorkerPool.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Moves the load from one of the loaded cores to the next along the hop pattern, the others
// resting, so that each core meets the change into and out of load beside every other. The
// next core wakes before the last one rests, which finishes its block first: the load never
// stops between two of them.
class THopsDriver : public QObject, public TPatternDriver {
    Q_OBJECT
public:
    THopsDriver(TWorkerPool& Pool, std::uint64_t Seed);
    ~THopsDriver() override;

    // The pattern goes on where it was when the cores are the same as at the last Start.
    void Start(std::vector<int> Cores) override;
    void Stop() override;
    // Over every core: each is meant to compute only while it carries the load.
    std::chrono::nanoseconds LoadTime() const override;
    std::chrono::nanoseconds CoreLoadTime(int Core) const override;
    int CarryingCore() const override { return FCurrent; }
    bool HoldsProcessor() const override { return false; }

    // Moves of the load from one core to another so far, and the time their spans asked for.
    std::uint64_t Transitions() const { return FTransitions; }
    std::chrono::microseconds AskedTime() const { return FAsked; }

private:
    void Hop();

    TWorkerPool& FPool;
    std::uint64_t FSeed;
    std::unique_ptr<THopPattern> FPattern;
    std::vector<int> FPatternCores;
    std::vector<int> FCores;
    int FCurrent = 0;
    std::chrono::steady_clock::time_point FSince;
    std::map<int, std::chrono::nanoseconds> FLoadTimes;
    std::uint64_t FTransitions = 0;
    std::chrono::microseconds FAsked{};
    QTimer FSpan;
};
