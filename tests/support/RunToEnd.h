// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/WorkerPool.h"
#include "stability/StabilityRun.h"

#include <chrono>
#include <vector>

// Starts `Run` and waits at most `Most` for its end, so that a run that does not end fails its
// test instead of hanging it. False when it did not end.
bool StartAndAwaitEnd(TStabilityRun& Run,
                      std::chrono::milliseconds Most = std::chrono::seconds(10));

// The cores, counted from 1, whose workers carry a load now.
std::vector<int> LoadedCores(const TWorkerPool& Pool);
