// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/BurstPattern.h"
#include "load/WorkerPool.h"
#include "stability/BackgroundSetting.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

// Loads the cores beside a turn's while it goes on, in the background's pattern, each core on
// spans of its own drawn from the seed, so that a replay loads them alike. They compute checked
// blocks of the run's kind like the turn's cores: what they find is theirs.
class TBackgroundLoadDriver : public QObject {
    Q_OBJECT
public:
    TBackgroundLoadDriver(TWorkerPool& Pool, TBackgroundLoad Load, std::uint64_t Seed);
    ~TBackgroundLoadDriver() override;

    // Loads `Cores` now, each with a load span first.
    void Start(std::vector<int> Cores);
    // Parks them all; their spans go on from where they were at the next Start.
    void Stop();
    bool Carries(int Core) const;
    // How long `Core` was meant to compute so far, over every Start to Stop.
    std::chrono::nanoseconds LoadTime(int Core) const;

private:
    // A core's own spans: the light ones, or the bursts'.
    struct TSpans {
        TSplitMix Light;
        TBurstPattern Bursts;
        bool Resting = false;
        std::chrono::steady_clock::time_point Since{}; // of the span under way
        std::chrono::microseconds Rest{};              // the one after the load span under way
        std::chrono::steady_clock::time_point Next{};
        std::chrono::nanoseconds LoadTime{};
    };

    TSpans& SpansOf(int Core);
    void Wake(int Core, TSpans& Spans, std::chrono::steady_clock::time_point Now);
    void Tick();

    TWorkerPool& FPool;
    TBackgroundLoad FLoad;
    std::uint64_t FSeed;
    std::map<int, TSpans> FSpans;
    std::vector<int> FCores;
    QTimer FTimer;
};
