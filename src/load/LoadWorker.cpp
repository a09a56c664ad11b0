// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/LoadWorker.h"

// One relaxed load, one compare, one branch per turn: no pause hint, call or write, so the
// core stays fully busy and its cache line is never shared with another core.
void TMyThread::Execute() {
    while (CoreNumber.load(std::memory_order_relaxed) >= 0) {
    }
}
