// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RunToEnd.h"

#include <QEventLoop>
#include <QTimer>

// Waits for a stability run in a local event loop that OnEnd or the time limit quits, and lists a
// pool's unsuspended threads, numbered from 1.
bool StartAndAwaitEnd(TStabilityRun& Run, std::chrono::milliseconds Most) {
    bool ended = false;
    QEventLoop loop;
    QTimer::singleShot(Most, &loop, &QEventLoop::quit);
    Run.OnEnd = [&](const TRunRecord&) {
        ended = true;
        loop.quit();
    };
    Run.Start();
    // If the run ended within Start, quit came before exec and would not stop it, so the loop is
    // not entered.
    if (Run.Running())
        loop.exec();
    return ended;
}

std::vector<int> LoadedCores(const TWorkerPool& Pool) {
    std::vector<int> loaded;
    for (size_t k = 0; k < Pool.Threads()->size(); ++k)
        if (!(*Pool.Threads())[k]->Suspended())
            loaded.push_back(int(k) + 1);
    return loaded;
}
