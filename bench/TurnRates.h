// SPDX-License-Identifier: GPL-3.0-or-later
// Rates measured in turns: each turn runs every measure for a short share of time, side by side,
// so that a machine shared with others slows them alike, and every figure is a median over the
// turns. A chain of dependent adds, one a cycle on every processor of interest, gives the clock
// that the thread actually got.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The work per second of each turn. A turn in which another program took the CPU for a moment
// is slow for the measure it hit alone, so every figure is a median over the turns.
struct TRate {
    std::vector<double> PerTurn;
};

inline double Median(std::vector<double> Values) {
    if (Values.empty())
        return 0;
    const auto middle = Values.begin() + std::ptrdiff_t(Values.size() / 2);
    std::ranges::nth_element(Values, middle);
    return *middle;
}

// Runs `Slice` (which answers the work it did) until `Share` seconds have passed.
inline void Measure(TRate& Rate, double Share, const std::function<double()>& Slice) {
    const auto start = std::chrono::steady_clock::now();
    double work = 0;
    double elapsed = 0;
    do {
        work += Slice();
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < Share);
    Rate.PerTurn.push_back(work / elapsed);
}

// Turn by turn, the ratio of two measures.
inline std::vector<double> Ratios(const TRate& Rate, const TRate& Base) {
    std::vector<double> ratios;
    for (std::size_t turn = 0; turn < std::min(Rate.PerTurn.size(), Base.PerTurn.size()); ++turn)
        ratios.push_back(Rate.PerTurn[turn] / Base.PerTurn[turn]);
    return ratios;
}

inline double Ratio(const TRate& Rate, const TRate& Base) {
    return Median(Ratios(Rate, Base));
}

// How far the median ratio may stray from the true one: three times its standard error, from the
// turns' median absolute deviation, as a share; at twice, one check in forty would cry wolf.
inline double RatioNoise(const TRate& Rate, const TRate& Base) {
    const std::vector<double> ratios = Ratios(Rate, Base);
    const double median = Median(ratios);
    if (ratios.size() < 2 || median == 0)
        return 0;
    std::vector<double> deviations;
    for (const double ratio : ratios)
        deviations.push_back(std::abs(ratio - median));
    const double sigma = 1.4826 * Median(deviations);
    return 3 * 1.2533 * sigma / std::sqrt(double(ratios.size())) / median;
}

// Read at run time, so that the compiler cannot sum the chain of adds itself.
inline volatile std::uint64_t AddStep = 1;

// A slice of the chain of adds: adds per second is the clock.
inline double ClockSlice() {
    constexpr int Adds = 1 << 20;
    std::uint64_t x = 0;
    const std::uint64_t one = AddStep;
    for (int i = 0; i < Adds; i += 16) {
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j) {
            x += one;
            asm volatile("" : "+r"(x));
        }
    }
    asm volatile("" : : "r"(x));
    return Adds;
}
