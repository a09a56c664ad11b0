#pragma once

#include "load/LoadWorker.h"

#include <QtGlobal>
#include <memory>
#include <vector>

// One suspended worker per processor, pinned to it, run and suspended on request.
// All operations belong to the GUI thread.
class TWorkerPool {
public:
    ~TWorkerPool() { FreeWorkers(); }

    void CreateWorkers(int Count);
    // Shows "Wrong CPU core!" for a core outside 1..HighestCore; ignores a request for the state
    // the worker is already in, so suspend counts never pile up.
    void RunThread(quint16 CoreNumber, bool Run);
    // 16, as many as a window has boxes on machines up to 16 processors; more where it has more.
    void SetHighestCore(int Value) { FHighestCore = Value; }
    // Stops, waits for and frees every worker, from the highest core down.
    void FreeWorkers();

    // Absent (null) until CreateWorkers and again after FreeWorkers. The list does not own
    // the workers: the pool destroys each itself.
    const std::vector<TMyThread*>* Threads() const { return FThreads.get(); }

private:
    std::unique_ptr<std::vector<TMyThread*>> FThreads;
    int FHighestCore = 16;
};
