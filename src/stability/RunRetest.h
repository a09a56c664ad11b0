#pragma once

#include "load/CheckedWorker.h"
#include "stability/RunRecord.h"

// Computes a wrong block again on short-lived threads, each pinned to its core as the goldens
// are computed: `Runs` times on `Core`, then once on `Other` (none when 0). The pool's workers
// of both stay parked. The first `Corrupted` computations on `Core` are corrupted: the drill.
TRetestResult RunRetest(const TCheckedWorker::TFailedBlock& Block, int Core, int Runs, int Other,
                        int Corrupted);
