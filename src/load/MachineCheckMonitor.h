// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/MachineChecks.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The kernel's machine-check records while something needs them: a look a second while held,
// and no timer, no wake-up and no open source while nobody holds it.
class TMachineCheckMonitor : public QObject {
    Q_OBJECT
public:
    using TFactory = std::function<std::unique_ptr<TMachineCheckWatch>()>;

    // The watch of "/" unless a test gives one on its fixture, and a look a second unless a test
    // looks more often.
    explicit TMachineCheckMonitor(TFactory Factory = {},
                                  std::chrono::milliseconds Interval = std::chrono::seconds(1));
    ~TMachineCheckMonitor() override;

    // Counted: the watch starts with the first hold and stops with the last release.
    void Hold();
    void Release();
    bool Watching() const { return FWatch != nullptr; }
    // Why a source is not watched, for the log once it starts; empty while both are.
    QString Availability() const;
    // Looks now instead of at the next second: whoever ends a turn gets its records.
    void PollNow();

    std::function<void(const std::vector<TMachineCheck>& Found)> OnFound;

private:
    TFactory FFactory;
    std::unique_ptr<TMachineCheckWatch> FWatch;
    int FHolders = 0;
    QTimer FTimer;
};
