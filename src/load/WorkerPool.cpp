#include "load/WorkerPool.h"

#include "common/MessageBoxes.h"
#include "load/ProcessorTopology.h"
#include "platform/os/Processors.h"

void TWorkerPool::CreateWorkers(int Count) {
    FreeWorkers();
    FThreads = std::make_unique<std::vector<TMyThread*>>();
    for (int k = 1; k <= Count; ++k) {
        auto* worker = new TMyThread;
        worker->CoreNumber.store(k, std::memory_order_relaxed);
        // A refused pin leaves the worker unpinned; it still loads some core.
        Processors::SetThreadAffinityMask(worker->Handle(), CoreNumber2CoreMask(k));
        // Named as the user counts cores, so top -H and htop show where each worker sits.
        pthread_setname_np(worker->Handle(),
                           QStringLiteral("core %1").arg(k).toLatin1().constData());
        FThreads->push_back(worker);
    }
}

void TWorkerPool::RunThread(quint16 CoreNumber, bool Run) {
    if (CoreNumber == 0 || CoreNumber > 16) {
        ShowErrorBox(QStringLiteral("Wrong CPU core!"));
        return;
    }
    if (!FThreads)
        return;
    for (TMyThread* worker : *FThreads) {
        if (worker->CoreNumber.load(std::memory_order_relaxed) != CoreNumber)
            continue;
        if (Run && worker->Suspended())
            worker->Resume();
        else if (!Run && !worker->Suspended())
            worker->Suspend();
        return;
    }
}

void TWorkerPool::FreeWorkers() {
    if (!FThreads)
        return;
    while (!FThreads->empty()) {
        TMyThread* worker = FThreads->back();
        worker->CoreNumber.store(-1, std::memory_order_relaxed);
        worker->Terminate();
        FThreads->pop_back();
        delete worker;
    }
    FThreads.reset();
}
