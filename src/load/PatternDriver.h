// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/BurstPattern.h"
#include "load/WorkerPool.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Drives loaded cores in their pattern between the moment they are loaded and the moment they
// are let go. A steady load needs no driving; bursts take the cores through load and rests.
class TPatternDriver {
public:
    virtual ~TPatternDriver() = default;

    // The cores are loaded now: their first span is a load span.
    virtual void Start(std::vector<int> Cores) = 0;
    // The cores work again, for whoever releases them.
    virtual void Stop() = 0;
    // How long the cores were meant to compute so far, over every Start to Stop: what a core's
    // CPU time is measured against.
    virtual std::chrono::nanoseconds LoadTime() const = 0;
    // How long `Core` was meant to compute so far: all of the load time unless the load moves
    // from core to core.
    virtual std::chrono::nanoseconds CoreLoadTime(int /*Core*/) const { return LoadTime(); }
    // The one core that carries the load now, where it moves from core to core; 0 where every
    // loaded core does.
    virtual int CarryingCore() const { return 0; }
    // A core keeps its processor throughout: only then does a dip in its share of it mean that
    // another program took it. Rests leave the processor to others on purpose.
    virtual bool HoldsProcessor() const = 0;
};

std::unique_ptr<TPatternDriver> MakePatternDriver(TLoadPattern Pattern, TWorkerPool& Pool,
                                                  std::uint64_t Seed);
