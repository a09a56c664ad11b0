// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/HopPattern.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the hops' draws apart from the block seeds and the bursts drawn from the same run seed.
constexpr std::uint64_t HopSalt = 0x686F707300000000;

} // namespace

THopPattern::THopPattern(std::vector<int> Cores, std::uint64_t Seed)
    : FCores(std::move(Cores)), FRandom(Seed ^ HopSalt) {
    DrawCircuit(FCores.front());
}

THopPattern::THop THopPattern::Next() {
    if (FCircuit.size() > 1 && FAt >= FCircuit.size()) {
        DrawCircuit(FCircuit.back());
        FAt = 1;
    }
    THop hop;
    hop.Core = FCircuit[std::min(FAt++, FCircuit.size() - 1)];
    // The top 53 bits fill a double's mantissa exactly: a fraction in [0, 1).
    const double fraction = double(FRandom.Next() >> 11) * 0x1p-53;
    const double low = std::log(double(ShortestSpan.count()));
    const double high = std::log(double(LongestSpan.count()));
    hop.Span =
        std::clamp(std::chrono::microseconds(std::llround(std::exp(low + fraction * (high - low)))),
                   ShortestSpan, LongestSpan);
    return hop;
}

// Hierholzer's walk over the complete directed graph of the cores, whose every core has as many
// ways in as out: each core's ways out shuffled, so that the circuit is the seed's.
void THopPattern::DrawCircuit(int From) {
    std::vector<std::vector<int>> out(FCores.size());
    for (std::size_t k = 0; k < FCores.size(); ++k) {
        for (std::size_t j = 0; j < FCores.size(); ++j)
            if (j != k)
                out[k].push_back(int(j));
        for (std::size_t n = out[k].size(); n > 1; --n)
            std::swap(out[k][n - 1], out[k][std::size_t(FRandom.Next() % n)]);
    }
    const auto start = std::size_t(std::ranges::find(FCores, From) - FCores.begin());
    std::vector<int> stack{int(start)};
    FCircuit.clear();
    while (!stack.empty()) {
        std::vector<int>& ways = out[std::size_t(stack.back())];
        if (ways.empty()) {
            FCircuit.push_back(FCores[std::size_t(stack.back())]);
            stack.pop_back();
        } else {
            stack.push_back(ways.back());
            ways.pop_back();
        }
    }
    std::ranges::reverse(FCircuit);
}
