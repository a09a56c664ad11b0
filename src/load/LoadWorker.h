// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Thread.h"

#include <atomic>

// Keeps one processor fully busy while it runs; costs nothing while suspended.
class TMyThread : public TThread {
public:
    TMyThread() = default;
    ~TMyThread() override { ResumeAndWait(); }

    // The 1-based core the worker is pinned to; -1 tells it to end. Written by the GUI thread
    // while the worker is suspended and once more at teardown.
    std::atomic<int> CoreNumber{0};

protected:
    void Execute() override;
};
