// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/HistoryChart.h"
#include "load/MachineReading.h"

#include <chrono>
#include <deque>
#include <utility>
#include <vector>

// The machine watch's readings of the last ten minutes, for the main window's chart. It keeps
// what the watch gives and asks for nothing: while nobody wants readings it gets none, and the
// chart shows the time without them as a break in its lines.
class TReadingHistory {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes Span{10};

    void Add(const TMachineReading& Reading, TClock::time_point At = TClock::now());
    // The chart of `Cores` (number and CPU) over the span up to `Now`, in seconds before it.
    TChartData Chart(const std::vector<std::pair<int, int>>& Cores,
                     TClock::time_point Now = TClock::now()) const;
    std::size_t Size() const { return FReadings.size(); }

private:
    std::deque<std::pair<TClock::time_point, TMachineReading>> FReadings;
};
