// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/MachineCheckMonitor.h"

TMachineCheckMonitor::TMachineCheckMonitor(TFactory Factory, std::chrono::milliseconds Interval)
    : FFactory(std::move(Factory)) {
    if (!FFactory)
        FFactory = [] {
            return std::make_unique<TMachineCheckWatch>();
        };
    FTimer.setInterval(Interval);
    connect(&FTimer, &QTimer::timeout, this, [this] { PollNow(); });
}

TMachineCheckMonitor::~TMachineCheckMonitor() {
    // Cleared first, so that no handler is called while the monitor goes away.
    OnFound = nullptr;
    if (FWatch)
        FWatch->Stop();
}

void TMachineCheckMonitor::Hold() {
    // Holds are counted: the first opens a new watch and starts the timer, later ones only add to
    // the count. After two holds, one Release leaves it watching.
    if (FHolders++ > 0)
        return;
    FWatch = FFactory();
    FWatch->Start();
    FTimer.start();
}

void TMachineCheckMonitor::Release() {
    // A Release without a hold is ignored, so the count never falls below 0.
    if (FHolders == 0 || --FHolders > 0)
        return;
    FTimer.stop();
    FWatch->Stop();
    FWatch.reset();
}

QString TMachineCheckMonitor::Availability() const {
    return FWatch ? FWatch->Availability() : QString();
}

void TMachineCheckMonitor::PollNow() {
    if (!FWatch)
        return;
    // A look out of turn puts the next one a whole interval later.
    FTimer.start();
    const std::vector<TMachineCheck> found = FWatch->Poll();
    if (!found.empty() && OnFound)
        OnFound(found);
}
