// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/ReadingHistory.h"

#include "load/MachineWatch.h"

namespace {

// Two readings further apart than this had a stop of the watch between them.
constexpr auto LongestStep = std::chrono::milliseconds(3 * TMachineWatch::IntervalMs);

double SecondsBetween(TReadingHistory::TClock::time_point From,
                      TReadingHistory::TClock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

} // namespace

// Trimming looks only at the front, so readings must be added in time order. One exactly `Span`
// old is kept.
void TReadingHistory::Add(const TMachineReading& Reading, TClock::time_point At) {
    FReadings.emplace_back(At, Reading);
    while (!FReadings.empty() && At - FReadings.front().first > Span)
        FReadings.pop_front();
}

TChartData TReadingHistory::Chart(const std::vector<std::pair<int, int>>& Cores,
                                  TClock::time_point Now) const {
    TChartData chart;
    // The time axis is in seconds relative to `Now`: a reading taken 30 s earlier lands at -30.
    chart.From = -std::chrono::duration<double>(Span).count();
    chart.To = 0;
    for (const auto& [core, cpu] : Cores) {
        TChartLine busy{core, {}}, celsius{core, {}}, ghz{core, {}};
        std::optional<TClock::time_point> last;
        for (const auto& [at, reading] : FReadings) {
            const double seconds = -SecondsBetween(at, Now);
            // `Add` trims against the newest reading's time, so when `Now` is later, readings too
            // old for the chart can still be stored.
            if (seconds < chart.From)
                continue;
            // After a gap each line first gets a point without a value, at the same position as
            // the new reading. `last` is unset until a reading falls inside the span, so no line
            // starts with one.
            if (last && at - *last > LongestStep)
                for (TChartLine* line : {&busy, &celsius, &ghz})
                    line->Points.emplace_back(seconds, std::nullopt);
            last = at;
            // A processor absent from this reading leaves `found` at its defaults, and the three
            // lines still get a point each.
            TCpuReading found;
            for (const TCpuReading& one : reading.Cpus)
                if (one.Cpu == cpu)
                    found = one;
            busy.Points.emplace_back(seconds, found.BusyPercent);
            celsius.Points.emplace_back(seconds, found.Celsius);
            ghz.Points.emplace_back(seconds, found.GHz);
        }
        chart.Busy.push_back(std::move(busy));
        chart.Celsius.push_back(std::move(celsius));
        chart.GHz.push_back(std::move(ghz));
    }
    return chart;
}
