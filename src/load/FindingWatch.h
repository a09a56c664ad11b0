// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <vector>

// Something outside the workers that can find a core at fault while a load runs: the kernel's
// machine-check records today. It costs nothing while nobody holds it.
template <typename TFound> class TFindingWatch {
public:
    virtual ~TFindingWatch() = default;

    // Counted: the watch starts with the first hold and stops with the last release.
    virtual void Hold() = 0;
    virtual void Release() = 0;
    // Looks now instead of at its next interval: whoever ends a turn gets what it found.
    virtual void PollNow() = 0;
    // Why a source is not watched, for the log once it starts; empty while all are.
    virtual QString Availability() const = 0;

    // What it found since it last told, on the thread that holds it.
    std::function<void(const std::vector<TFound>& Found)> OnFound;
};
