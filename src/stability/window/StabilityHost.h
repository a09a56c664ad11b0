// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"

#include <QList>
#include <functional>
#include <vector>

class TWorkerPool;

// What the stability window needs of the window whose cores it tests: the workers, the cores
// checked there and the thermal limit; and while a run drives the workers, that window's boxes
// locked, showing whose turn it is.
class TStabilityHost {
public:
    // While a run drives the pool, the machine's readings and "Stop all tests" go to it.
    struct TRunLink {
        std::function<void(const TMachineReading& Reading)> Reading;
        std::function<void()> StopAll;
    };

    virtual TWorkerPool& Workers() = 0;
    // The cores whose boxes are checked, ascending.
    virtual QList<int> CheckedCores() const = 0;
    virtual int ThermalLimit() const = 0;
    // Releases every box first, as "Stop all tests" does.
    virtual void BeginStabilityRun(TRunLink Link) = 0;
    // Checks the boxes of the turn's cores alone, none for none, without driving the pool.
    virtual void ShowTurn(const std::vector<int>& TurnCores) = 0;
    // The boxes and the controls as they were before the run, the checked boxes' cores loaded
    // again; a run ended by stopping all tests leaves every box released.
    virtual void EndStabilityRun() = 0;

protected:
    ~TStabilityHost() = default;
};
