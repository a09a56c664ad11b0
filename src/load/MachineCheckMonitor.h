// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/FindingWatch.h"
#include "platform/os/MachineChecks.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The kernel's machine-check records while something needs them: a look a second while held,
// and no timer, no wake-up and no open source while nobody holds it.
class TMachineCheckMonitor : public QObject, public TFindingWatch<TMachineCheck> {
    Q_OBJECT
public:
    using TFactory = std::function<std::unique_ptr<TMachineCheckWatch>()>;

    // The watch of "/" unless a test gives one on its fixture, and a look a second unless a test
    // looks more often.
    explicit TMachineCheckMonitor(TFactory Factory = {},
                                  std::chrono::milliseconds Interval = std::chrono::seconds(1));
    ~TMachineCheckMonitor() override;

    void Hold() override;
    void Release() override;
    void PollNow() override;
    QString Availability() const override;
    bool Watching() const { return FWatch != nullptr; }

private:
    TFactory FFactory;
    std::unique_ptr<TMachineCheckWatch> FWatch;
    int FHolders = 0;
    QTimer FTimer;
};
