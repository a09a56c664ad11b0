// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/BurstPattern.h"

#include <algorithm>
#include <cmath>

// Draws evenly between the logarithms of the limits, which must be above zero: for loads of 5 ms
// to 2 s, a fraction of 0.5 gives 100 ms, not about 1 s.
std::chrono::microseconds TBurstPattern::Span(std::chrono::microseconds Shortest,
                                              std::chrono::microseconds Longest) {
    // The top 53 bits fill a double's mantissa exactly: a fraction in [0, 1).
    const double fraction = double(FRandom.Next() >> 11) * 0x1p-53;
    const double low = std::log(double(Shortest.count()));
    const double high = std::log(double(Longest.count()));
    const auto span = std::llround(std::exp(low + fraction * (high - low)));
    // Rounding in log and exp could otherwise step just past a limit.
    return std::clamp(std::chrono::microseconds(span), Shortest, Longest);
}

TBurst TBurstPattern::Next() {
    TBurst burst;
    // Load is drawn before rest; swapping them would change the sequence of every seed.
    burst.Load = Span(ShortestLoad, LongestLoad);
    burst.Rest = Span(ShortestRest, LongestRest);
    return burst;
}
